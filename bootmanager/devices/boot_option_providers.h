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

struct PROVIDER_GROUPS;
// The two searches of one group of a provider. They receive the provider's
// PROVIDER_GROUPS, which a provider may extend with what its class needs.
typedef EFI_STATUS (*GROUP_GET_DEVICE_PATHS)(const PROVIDER_GROUPS& Provider, UINT8 Group,
                                             EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count);
typedef EFI_STATUS (*GROUP_GET_BOOT_OPTIONS)(const PROVIDER_GROUPS& Provider, UINT8 Group,
                                             BOOT_OPTION_PROVIDER_ENTRY** List);

// A provider's groups: how many there are and the two functions that search
// one of them.
struct PROVIDER_GROUPS {
  UINTN GroupCount;
  GROUP_GET_DEVICE_PATHS GroupGetDevicePaths;
  GROUP_GET_BOOT_OPTIONS GroupGetBootOptions;
};

// The two skeletons take the provider's groups where the protocol members
// take This, with the members' calling convention, so that each provider's
// member is a single jump to them.
//
// Visits the selected groups (all with IndexCount 0, else the index bytes in
// order, skipping those not below GroupCount) and packs what each gives.
// EFI_NOT_FOUND when no group gave a path.
EFI_STATUS EFIAPI ProviderGetDevicePaths(const PROVIDER_GROUPS* Provider, const UINT8* Indexes, UINTN IndexCount,
                                         VOID** Paths, UINTN* Count);
// The same for the entry lists; EFI_NOT_FOUND when the list stays empty.
EFI_STATUS EFIAPI ProviderGetBootOptions(const PROVIDER_GROUPS* Provider, const UINT8* Indexes, UINTN IndexCount,
                                         BOOT_OPTION_PROVIDER_ENTRY** List);
// Frees a list of entries with their descriptions and paths.
void FreeProviderEntries(BOOT_OPTION_PROVIDER_ENTRY* List);

}  // namespace bootmanager
