// The handlers that complete miscellaneous-subclass records before they are
// logged (see MISC_RECORD_HANDLER for the alternation every one follows).
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

// Record 2: the BIOS version and date from the BIOS version file into string
// ids 2 and 3, and the BIOS device size of 3 MiB.
EFI_STATUS EFIAPI CompleteBiosVendorRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);
// Record 3: logged as stored.
EFI_STATUS EFIAPI CompleteSystemRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);
// Record 4: the base board version "FAB-<board revision>" into string id 7.
EFI_STATUS EFIAPI CompleteBaseBoardRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);
// Record 6: the connector's device path at body offset 16.
EFI_STATUS EFIAPI CompletePortConnectorRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);
// Record 8: the device's path at body offset 6.
EFI_STATUS EFIAPI CompleteOnboardDeviceRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);
// Record 11: the number of languages and the position of the current one.
EFI_STATUS EFIAPI CompleteLanguageRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);

// The shared first steps: EFI_INVALID_PARAMETER for null arguments (and for a
// zero size where `sizeRequired`), EFI_UNSUPPORTED for another record number.
EFI_STATUS CheckHandlerArguments(UINT16 recordNumber, UINT32 handledRecord, const UINT32* size,
                                 const UINT8* recordData, const UINT8* log, bool sizeRequired);

// The alternation: true when the previous call produced the body, which is
// then done (flag cleared, *log = 0).
bool RecordAlreadyProduced(bool* produced, UINT8* log);
// Marks the body produced and asks for it to be logged.
EFI_STATUS RecordProduced(bool* produced, UINT8* log);

}  // namespace platformdata
