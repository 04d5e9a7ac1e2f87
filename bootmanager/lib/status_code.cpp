/*
 * Forwards status codes to the runtime protocol, caching its interface after the first successful
 * lookup.
 */
#include "lib/status_code.h"

#include "lib/service_tables.h"

namespace bootmanager {
namespace {

constinit EFI_STATUS_CODE_RUNTIME_PROTOCOL* mStatusCode = nullptr;

}  // namespace

EFI_STATUS ReportStatus(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                        const EFI_GUID* callerId, const EFI_STATUS_CODE_DATA* data) {
  // Failed lookups are not cached, so the next report tries again. Once the pointer is kept, gBS
  // is no longer consulted here.
  if (mStatusCode == nullptr) {
    if (gBS == nullptr) return EFI_UNSUPPORTED;
    VOID* interface = nullptr;
    if (EFI_ERROR(LocateInterface(&EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, &interface)) ||
        interface == nullptr)
      return EFI_UNSUPPORTED;
    mStatusCode = static_cast<EFI_STATUS_CODE_RUNTIME_PROTOCOL*>(interface);
  }
  return mStatusCode->ReportStatusCode(type, value, instance, callerId, data);
}

}  // namespace bootmanager
