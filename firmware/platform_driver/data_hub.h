// EFI_DATA_HUB_PROTOCOL for drivers that log Framework data records: the
// records are kept in boot-services pool, in the order logged, for readers
// that walk them with GetNextRecord. Filter drivers are not supported.
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

EFI_STATUS InstallDataHub();

}  // namespace ovmfplatform
