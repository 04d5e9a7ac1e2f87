/*
 * Binds to USB interfaces that describe a boot-protocol keyboard and runs a UsbKeyboardDevice on
 * each. FindEndpoint decides the match for both Supported and Start and supplies the endpoint to
 * poll. Start holds the USB I/O protocol open for as long as the device exists, and Stop releases
 * it only after the device has stopped.
 */
#include "emulator/devices/usb_keyboard_driver.h"

namespace emulator {
namespace {

// Class 3, subclass 1, protocol 1 is how the HID class marks a boot keyboard.
constexpr UINT8 kHidClass = 0x03;
constexpr UINT8 kBootSubClass = 0x01;
constexpr UINT8 kKeyboardProtocol = 0x01;

}  // namespace

// Picks the first interrupt IN endpoint, for example address 0x81 with type 3. The outputs are
// written only when the result is true.
bool UsbKeyboardDriver::FindEndpoint(EFI_USB_IO_PROTOCOL* usb_io, UINT8* endpoint, UINT8* interval) {
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  if (EFI_ERROR(usb_io->UsbGetInterfaceDescriptor(usb_io, &interface)) ||
      interface.InterfaceClass != kHidClass || interface.InterfaceSubClass != kBootSubClass ||
      interface.InterfaceProtocol != kKeyboardProtocol)
    return false;
  for (UINT8 i = 0; i < interface.NumEndpoints; ++i) {
    EFI_USB_ENDPOINT_DESCRIPTOR descriptor{};
    if (EFI_ERROR(usb_io->UsbGetEndpointDescriptor(usb_io, i, &descriptor))) return false;
    if ((descriptor.Attributes & USB_ENDPOINT_TYPE_MASK) == USB_ENDPOINT_INTERRUPT &&
        (descriptor.EndpointAddress & USB_ENDPOINT_DIR_IN) != 0) {
      *endpoint = descriptor.EndpointAddress;
      *interval = descriptor.Interval;
      return true;
    }
  }
  return false;
}

EFI_STATUS UsbKeyboardDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* interface = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_USB_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  UINT8 endpoint = 0, interval = 0;
  bool supported = FindEndpoint(static_cast<EFI_USB_IO_PROTOCOL*>(interface), &endpoint, &interval);
  // Closed whether or not the interface matched, since Start opens it anew.
  Close(controller, EFI_USB_IO_PROTOCOL_GUID, controller);
  return supported ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS UsbKeyboardDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* interface = nullptr;
  EFI_STATUS status = OpenByDriver(controller, EFI_USB_IO_PROTOCOL_GUID, &interface);
  if (EFI_ERROR(status)) return status;
  auto* usb_io = static_cast<EFI_USB_IO_PROTOCOL*>(interface);
  UINT8 endpoint = 0, interval = 0;
  // Searched again because Supported keeps nothing of what it found.
  if (!FindEndpoint(usb_io, &endpoint, &interval)) {
    CloseDriverOpens(controller);
    return EFI_UNSUPPORTED;
  }
  auto& keyboard = keyboards_[controller];
  // Held by pointer because the device passes its own address to the polling callback and must not
  // move.
  keyboard = std::make_unique<UsbKeyboardDevice>(usb_io, endpoint, interval);
  status = keyboard->Start(controller);
  if (EFI_ERROR(status)) {
    keyboards_.erase(controller);
    CloseDriverOpens(controller);
  }
  return status;
}

EFI_STATUS UsbKeyboardDriver::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it = keyboards_.find(controller);
  if (it == keyboards_.end()) return EFI_DEVICE_ERROR;
  // On failure the entry and the open protocol are kept, as the device is still polling through
  // them.
  if (EFI_ERROR(it->second->Stop())) return EFI_DEVICE_ERROR;
  keyboards_.erase(controller);
  return CloseDriverOpens(controller);
}

}  // namespace emulator
