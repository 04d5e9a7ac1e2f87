// A USB device's configuration descriptor taken apart: the configuration
// header, and each interface (alternate setting 0) with its endpoints. The
// bytes come from the device, so the walk checks every descriptor's length
// against what is left and stops, refusing the whole, at one that does not
// fit or is shorter than its two header bytes.
#pragma once

#include <span>
#include <vector>

#include "uefi/protocols/usb_io.h"

namespace emulator {

struct UsbInterfaceInfo {
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  std::vector<EFI_USB_ENDPOINT_DESCRIPTOR> endpoints;
};

struct UsbConfigurationInfo {
  EFI_USB_CONFIG_DESCRIPTOR configuration{};
  std::vector<UsbInterfaceInfo> interfaces;
};

// False for a malformed descriptor set or one without interfaces.
bool ParseUsbConfiguration(std::span<const UINT8> bytes, UsbConfigurationInfo* out);

}  // namespace emulator
