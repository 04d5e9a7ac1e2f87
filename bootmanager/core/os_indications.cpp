// "OsIndications" requests taken at the start of the boot loop.
#include "core/os_indications.h"

#include "core/console_device_tasks.h"
#include "lib/pool_buffer.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {
namespace {

constexpr UINT64 kSupportedOsIndications = EFI_OS_INDICATIONS_BOOT_TO_FW_UI;

// True when the request was there; it is cleared in the store before the
// caller acts on it. False also when the store refuses the change: a request
// that cannot be cleared would be taken on every boot.
bool TakeFirmwareUiRequest() {
  UINT32 attributes = 0;
  UINTN size = 0;
  PoolBuffer<VOID> value;
  if (EFI_ERROR(ReadGlobalVariable(u"OsIndications", &attributes, &size, value.Out())) || !value ||
      size != sizeof(UINT64))
    return false;
  UINT64 indications = 0;
  __builtin_memcpy(&indications, value.Get(), sizeof(indications));
  if ((indications & EFI_OS_INDICATIONS_BOOT_TO_FW_UI) == 0) return false;

  const UINT64 rest = indications & ~EFI_OS_INDICATIONS_BOOT_TO_FW_UI;
  const EFI_STATUS status = rest == 0 ? WriteGlobalVariable(u"OsIndications", attributes, 0, nullptr)
                                      : WriteGlobalVariable(u"OsIndications", attributes, sizeof(rest), &rest);
  return !EFI_ERROR(status);
}

}  // namespace

void PublishOsIndicationsSupported() {
  WriteGlobalVariable(u"OsIndicationsSupported", kVolatileVariable, sizeof(kSupportedOsIndications),
                      &kSupportedOsIndications);
}

void BootFirmwareUiWhenRequested() {
  // Without a setup option there is nothing to enter; the boot goes on.
  if (TakeFirmwareUiRequest()) BootOptionNamedBy(u"BiosSetup");
}

}  // namespace bootmanager
