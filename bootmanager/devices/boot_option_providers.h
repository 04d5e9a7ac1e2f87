// The boot option providers, which stand for the devices of a device class:
// their registration, the expansion of a BootOptionProtocol node into the
// devices present, and the skeleton every provider's members follow.
#pragma once

#include "protocols/boot_option_provider.h"
#include "uefi/uefi.h"

namespace bootmanager {

// Installs the eleven providers on mBdsHandle and locates the boot-device
// access protocol; failures are ignored.
void RegisterBootOptionProviders();
// Expands a path that begins with a BootOptionProtocol node into the devices
// of its class (a packed list the caller frees); EFI_UNSUPPORTED for any
// other path.
EFI_STATUS ExpandBootOptionProtocolNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                        UINTN* Count);
// Milliseconds to wait for USB devices to settle before they are looked for.
EFI_STATUS GetUsbSettleDelay(UINTN* Milliseconds);

// The devices that a path beginning with a BootOptionProtocol node stands
// for now, as a packed list the caller frees. EFI_UNSUPPORTED for any other
// path; a USB class that finds nothing is asked once more after the USB
// settle delay.
EFI_STATUS ExpandBootOptionProtocolNode(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                        UINTN* Count);
// How long newly seen USB host controllers need before their devices show:
// the longest over the controllers (USB 1: 20 ms, USB 2: 200 ms, USB 3:
// 500 ms), and 0 while their number is the one seen at the previous call.
EFI_STATUS GetUsbSettleDelay(UINTN* Milliseconds);

typedef EFI_STATUS (*GROUP_GET_DEVICE_PATHS)(UINT8 Group, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count);
typedef EFI_STATUS (*GROUP_GET_BOOT_OPTIONS)(UINT8 Group, BOOT_OPTION_PROVIDER_ENTRY** List);

// Visits the selected groups (all with IndexCount 0, else the index bytes in
// order, skipping those not below GroupCount) and packs what each gives.
// EFI_NOT_FOUND when no group gave a path.
EFI_STATUS ProviderGetDevicePaths(const UINT8* Indexes, UINTN IndexCount, UINTN GroupCount,
                                  GROUP_GET_DEVICE_PATHS GroupFunction, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count);
// The same for the entry lists; EFI_NOT_FOUND when the list stays empty.
EFI_STATUS ProviderGetBootOptions(const UINT8* Indexes, UINTN IndexCount, UINTN GroupCount,
                                  GROUP_GET_BOOT_OPTIONS GroupFunction, BOOT_OPTION_PROVIDER_ENTRY** List);
// Frees a list of entries with their descriptions and paths.
void FreeProviderEntries(BOOT_OPTION_PROVIDER_ENTRY* List);

}  // namespace bootmanager
