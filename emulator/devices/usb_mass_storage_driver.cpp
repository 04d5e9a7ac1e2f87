/*
 * Decides which USB interfaces are Bulk-Only mass storage and ties one UsbMassStorageDevice to
 * each controller it starts. Supported and Start share FindEndpoints, so both judge an interface
 * by the same test. devices_ owns the device objects from a successful Start until Stop has
 * uninstalled their protocols.
 */
#include "emulator/devices/usb_mass_storage_driver.h"

#include "emulator/devices/scsi.h"

namespace emulator {

// The first bulk endpoint in each direction wins, and 0 marks a slot as unset; that works because
// endpoint 0 is the control pipe. Addresses 0x81 and 0x02 give bulk_in 0x81 and bulk_out 0x02.
bool UsbMassStorageDriver::FindEndpoints(EFI_USB_IO_PROTOCOL* usb_io, Endpoints* endpoints) {
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  if (EFI_ERROR(usb_io->UsbGetInterfaceDescriptor(usb_io, &interface))) return false;
  if (interface.InterfaceClass != scsi::kMassStorageClass ||
      interface.InterfaceProtocol != scsi::kProtocolBulkOnly)
    return false;
  if (interface.InterfaceSubClass != scsi::kSubClassScsi &&
      interface.InterfaceSubClass != scsi::kSubClassSff8070i &&
      interface.InterfaceSubClass != scsi::kSubClassUfi)
    return false;
  *endpoints = {0, 0, interface.InterfaceSubClass};
  for (UINT8 i = 0; i < interface.NumEndpoints; ++i) {
    EFI_USB_ENDPOINT_DESCRIPTOR endpoint{};
    if (EFI_ERROR(usb_io->UsbGetEndpointDescriptor(usb_io, i, &endpoint))) return false;
    if ((endpoint.Attributes & USB_ENDPOINT_TYPE_MASK) != USB_ENDPOINT_BULK) continue;
    UINT8& slot =
        (endpoint.EndpointAddress & USB_ENDPOINT_DIR_IN) != 0 ? endpoints->bulk_in : endpoints->bulk_out;
    if (slot == 0) slot = endpoint.EndpointAddress;
  }
  return endpoints->bulk_in != 0 && endpoints->bulk_out != 0;
}

EFI_STATUS UsbMassStorageDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* interface = nullptr;
  // Opening BY_DRIVER also fails when a driver already holds the interface. The open is closed
  // again below because Start makes its own.
  EFI_STATUS status =
      Open(controller, EFI_USB_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Endpoints endpoints;
  bool supported = FindEndpoints(static_cast<EFI_USB_IO_PROTOCOL*>(interface), &endpoints);
  Close(controller, EFI_USB_IO_PROTOCOL_GUID, controller);
  return supported ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS UsbMassStorageDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* interface = nullptr;
  EFI_STATUS status = OpenByDriver(controller, EFI_USB_IO_PROTOCOL_GUID, &interface);
  if (EFI_ERROR(status)) return status;
  auto* usb_io = static_cast<EFI_USB_IO_PROTOCOL*>(interface);
  Endpoints endpoints;
  if (!FindEndpoints(usb_io, &endpoints)) {
    CloseDriverOpens(controller);
    return EFI_UNSUPPORTED;
  }
  auto& device = devices_[controller];
  device = std::make_unique<UsbMassStorageDevice>(usb_io, endpoints.bulk_in, endpoints.bulk_out,
                                                  endpoints.sub_class);
  status = device->Initialize() ? device->Install(controller) : EFI_DEVICE_ERROR;
  // The device goes before the USB I/O open is closed, since it holds the usb_io pointer. The
  // reference device is invalid after the erase.
  if (EFI_ERROR(status)) {
    devices_.erase(controller);
    CloseDriverOpens(controller);
  }
  return status;
}

EFI_STATUS UsbMassStorageDriver::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it = devices_.find(controller);
  if (it == devices_.end()) return EFI_DEVICE_ERROR;
  // If the protocols cannot be removed, the device stays in devices_ and USB I/O stays open, so
  // callers still holding Block I/O keep a live object.
  if (EFI_ERROR(it->second->Uninstall())) return EFI_DEVICE_ERROR;
  devices_.erase(controller);
  return CloseDriverOpens(controller);
}

}  // namespace emulator
