/*
 * Forwards start and end marks to the performance recorder protocol. Each mark does its own lookup
 * and keeps no pointer, so a missing recorder costs only the failed lookup and callers see no
 * error.
 */
#include "lib/performance_measurement.h"

#include "lib/service_tables.h"
#include "protocols/performance_measurement.h"

namespace bootmanager {
namespace {

// The recorder, or null; `status` is the status of the lookup.
PERFORMANCE_MEASUREMENT_PROTOCOL* LocateRecorder(EFI_STATUS* status) {
  // Starts null so that callers can test the pointer as well as the status.
  VOID* recorder = nullptr;
  *status = LocateInterface(&PERFORMANCE_MEASUREMENT_PROTOCOL_GUID, &recorder);
  return static_cast<PERFORMANCE_MEASUREMENT_PROTOCOL*>(recorder);
}

}  // namespace

void StartMeasurement(EFI_HANDLE handle, const CHAR16* token, const CHAR16* module, UINT64 timestamp) {
  EFI_STATUS status;
  PERFORMANCE_MEASUREMENT_PROTOCOL* recorder = LocateRecorder(&status);
  // The pointer is tested too, since a lookup status without an error does not by itself prove an
  // interface was stored.
  if (!EFI_ERROR(status) && recorder != nullptr)
    recorder->StartMeasurement(recorder, handle, token, module, timestamp);
}

void EndMeasurement(EFI_HANDLE handle, const CHAR16* token, const CHAR16* module, UINT64 timestamp) {
  EFI_STATUS status;
  PERFORMANCE_MEASUREMENT_PROTOCOL* recorder = LocateRecorder(&status);
  if (status == EFI_SUCCESS && recorder != nullptr)
    recorder->EndMeasurement(recorder, handle, token, module, timestamp);
}

}  // namespace bootmanager
