/*
 * Splits the raw bytes of a configuration descriptor set into its header and a list of interfaces,
 * each with the endpoints that follow it. It is a single forward walk in which the current
 * interface decides where an endpoint goes.
 */
#include "emulator/devices/usb_configuration.h"

#include <algorithm>
#include <cstring>

namespace emulator {

// On false, out may hold a partial result that the caller must not use.
bool ParseUsbConfiguration(std::span<const UINT8> bytes, UsbConfigurationInfo* out) {
  *out = {};
  if (bytes.size() < sizeof(EFI_USB_CONFIG_DESCRIPTOR)) return false;
  std::memcpy(&out->configuration, bytes.data(), sizeof(out->configuration));
  const EFI_USB_CONFIG_DESCRIPTOR& config = out->configuration;
  if (config.DescriptorType != USB_DESC_TYPE_CONFIG || config.Length < sizeof(config)) return false;
  // Only what the device both claims and sent is walked.
  UINTN total = std::min<UINTN>(config.TotalLength, bytes.size());
  UsbInterfaceInfo* current = nullptr;
  for (UINTN offset = config.Length; offset < total;) {
    if (total - offset < 2) return false;
    UINT8 length = bytes[offset];
    UINT8 type = bytes[offset + 1];
    if (length < 2 || length > total - offset) return false;
    if (type == USB_DESC_TYPE_INTERFACE && length >= sizeof(EFI_USB_INTERFACE_DESCRIPTOR)) {
      EFI_USB_INTERFACE_DESCRIPTOR interface;
      std::memcpy(&interface, bytes.data() + offset, sizeof(interface));
      current = nullptr;
      // An alternate setting other than 0 leaves current null, so the endpoints after it are
      // skipped too.
      if (interface.AlternateSetting == 0) {
        out->interfaces.push_back({interface, {}});
        // This pointer lasts until the next push_back, which may move the elements; it is replaced
        // on each interface descriptor.
        current = &out->interfaces.back();
      }
    } else if (type == USB_DESC_TYPE_ENDPOINT && length >= sizeof(EFI_USB_ENDPOINT_DESCRIPTOR) &&
               current != nullptr && current->endpoints.size() < current->interface.NumEndpoints) {
      EFI_USB_ENDPOINT_DESCRIPTOR endpoint;
      std::memcpy(&endpoint, bytes.data() + offset, sizeof(endpoint));
      current->endpoints.push_back(endpoint);
    }
    // Unknown types, such as class descriptors, are stepped over by their length.
    offset += length;
  }
  return !out->interfaces.empty();
}

}  // namespace emulator
