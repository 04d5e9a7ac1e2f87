/*
 * Creates a short-lived event in the firmware's event group, signals it, closes it and reports the
 * status.
 */
#include "root_bridges_connected.h"

#include "debug_console.h"
#include "services.h"

namespace ovmfplatform {
namespace {

// OVMF's event group for "the PCI root bridges are connected".
constexpr EFI_GUID kRootBridgesConnectedEventGroup = {
    0x24A2D66F, 0xEEDD, 0x4086, {0x90, 0x42, 0xF2, 0x6E, 0x47, 0x97, 0xEE, 0x69}};

constinit bool mSignalled = false;

VOID EFIAPI NoNotification(EFI_EVENT, VOID*) {}

}  // namespace

void SignalRootBridgesConnected() {
  if (mSignalled) return;
  // Set before the attempt, so a call made from a notification returns at once, and a failed
  // attempt is not repeated.
  mSignalled = true;
  EFI_EVENT event = nullptr;
  // An event of this type must have a notification function, hence the empty one. Signalling one
  // member signals the whole group.
  EFI_STATUS status = gBS->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NoNotification, nullptr,
                                         &kRootBridgesConnectedEventGroup, &event);
  if (!EFI_ERROR(status)) {
    status = gBS->SignalEvent(event);
    gBS->CloseEvent(event);
  }
  DebugPut("PLATFORM RootBridgesConnected ");
  DebugPutHex(status, 16);
  DebugPut("\n");
}

}  // namespace ovmfplatform
