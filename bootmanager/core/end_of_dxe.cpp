/*
 * A static flag makes repeat calls return at once; the first call signals the event group before
 * it installs the ready-to-lock protocol.
 */
#include "core/end_of_dxe.h"

#include "lib/service_tables.h"

namespace bootmanager {
namespace {

constinit BOOLEAN mEndOfDxeSignalled = false;

VOID EFIAPI IgnoreEndOfDxe(EFI_EVENT, VOID*) {}

}  // namespace

void SignalEndOfDxe() {
  if (mEndOfDxeSignalled) return;
  // Set before signalling, so a notification that calls back into this function returns at once
  // instead of announcing twice.
  mEndOfDxeSignalled = true;
  EFI_EVENT event = nullptr;
  // Signalling one event of the group runs every member's notification.
  if (!EFI_ERROR(gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, IgnoreEndOfDxe, nullptr,
                                    &EFI_END_OF_DXE_EVENT_GROUP_GUID, &event))) {
    gBS->SignalEvent(event);
    gBS->CloseEvent(event);
  }
  EFI_HANDLE handle = nullptr;
  gBS->InstallProtocolInterface(&handle, &EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, nullptr);
}

}  // namespace bootmanager
