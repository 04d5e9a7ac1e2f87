// Logs the miscellaneous-subclass records of MiscRecordTable to the data hub.
//
// Each record is EFI_SUBCLASS_TYPE1_HEADER and the row's body. Instance
// counts the runs of equal record numbers from 1; SubInstance counts the rows
// within a run from 1:
//
//   rows:        2  3  ...  8  8  9  6  6  6  16  6 ...
//   Instance:    1  2  ...  8  8  9  10 10 10 11  12
//   SubInstance: 1  1  ...  1  2  1  1  2  3  1   1
#pragma once

#include "smbios/misc_record_table.h"
#include "uefi/framework/data_hub.h"

namespace platformdata {

// EFI errors of locating the data hub or the HII database (EFI_DEVICE_ERROR
// for a null interface) or of getting the string handle; otherwise logs every
// row and returns EFI_SUCCESS whatever LogData answers.
EFI_STATUS PublishMiscRecords();

// Logs `count` rows to `dataHub`.
EFI_STATUS LogMiscRecordRows(EFI_DATA_HUB_PROTOCOL* dataHub, MISC_RECORD_ROW* rows, UINTN count);

}  // namespace platformdata
