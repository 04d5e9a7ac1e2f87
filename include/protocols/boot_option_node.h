// The BootOptionProtocol device-path node: a messaging vendor node that names
// a device class (the provider installed under ProviderGuid) instead of a
// device. Any index bytes behind the fixed part select groups of the provider.
//
//   03 0A | Length (36 + indexes) | VendorGuid | ProviderGuid | Indexes...
//
// Text form in the board tables: "BootOptionProtocol(<provider guid>)",
// optionally with ", NN" (a two-digit group index) before the parenthesis.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"

inline constexpr EFI_GUID BOOT_OPTION_PROTOCOL_VENDOR_GUID = {
    0xBC7838D2, 0x0F82, 0x4D60, {0x83, 0x16, 0xC0, 0x68, 0xEE, 0x79, 0xD2, 0x5B}};

#pragma pack(push, 1)
struct BOOT_OPTION_PROTOCOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID VendorGuid;
  EFI_GUID ProviderGuid;
  // Followed by Length - 36 index bytes.
};
#pragma pack(pop)
static_assert(sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH) == 36);
