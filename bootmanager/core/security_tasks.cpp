// TpmCheck (milestone 17) and InitializeSecurity (milestone 18): the
// pre-boot authentication, when the platform has it armed.
#include "core/bds_entry.h"
#include "core/bds_main_sequence.h"
#include "core/security_diagnostic_tasks.h"
#include "devices/device_connection.h"
#include "hotkeys/hotkey_detection.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "options/variable_access.h"
#include "protocols/pre_boot_authentication.h"
#include "tables/connect_lists.h"

namespace bootmanager {
namespace {

// A user who fails this many times in a row does not get to boot.
constexpr UINTN kAuthenticationAttempts = 3;

bool IsAuthenticationArmed() {
  UINTN size = 0;
  PoolBuffer<VOID> value;
  if (EFI_ERROR(ReadVariable(PBA_STATUS_VARIABLE_NAME, &PBA_STATUS_VARIABLE_GUID, nullptr, &size, value.Out())))
    return false;
  return size > kPbaStatusArmedOffset && static_cast<const UINT8*>(value.Get())[kPbaStatusArmedOffset] != 0;
}

bool Authenticate(PBA_PROTOCOL* pba) {
  UINT64 out = 0;
  const EFI_TPL previous = SetTpl(TPL_APPLICATION);
  const EFI_STATUS status = pba->Authenticate(pba, &out);
  SetTpl(previous);
  return !EFI_ERROR(status);
}

}  // namespace

EFI_STATUS TpmCheck(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS InitializeSecurity(VOID*, UINT32) {
  ConnectDevicePathList(UsbAndRootPortConnectList);
  VOID* interface = nullptr;
  if (EFI_ERROR(LocateInterface(&PBA_PROTOCOL_GUID, &interface))) return EFI_SUCCESS;
  if (!IsAuthenticationArmed()) return EFI_SUCCESS;
  for (UINTN i = 0; i < 2; ++i) {
    if (mHotkeysEnabled) HotkeyPoll(mConInEx);
  }
  auto* pba = static_cast<PBA_PROTOCOL*>(interface);
  bool authenticated = false;
  for (UINTN attempt = 0; attempt < kAuthenticationAttempts && !authenticated; ++attempt)
    authenticated = Authenticate(pba);
  // An armed login that was not passed ends the boot: the platform is shut
  // down rather than booted unchecked. ResetSystem does not return; should a
  // platform's do so, nothing goes on either.
  while (!authenticated) gRT->ResetSystem(EfiResetShutdown, EFI_SECURITY_VIOLATION, 0, nullptr);
  if (mTimeout == 0) mTimeout = 1;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
