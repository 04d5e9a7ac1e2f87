/*
 * Binds PCI USB host controllers to their board models and publishes a USB 2 host controller
 * protocol for each. Supported and Start share one lookup, ControllerOf, which ties a handle to
 * hardware by PCI class and USB revision. Start keeps a Usb2HcDevice per handle in controllers_,
 * and Stop needs that entry to take the protocol down again.
 */
#include "emulator/devices/usb_host_controller_driver.h"

#include "emulator/devices/pci_device_match.h"

namespace emulator {
namespace {

// The USB revision a host controller interface implements.
UINT16 RevisionOfInterface(UINT8 interface) {
  switch (interface) {
    case PCI_IF_UHCI:
    case PCI_IF_OHCI:
      return 1;
    case PCI_IF_EHCI:
      return 2;
    case PCI_IF_XHCI:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// Looks without claiming: the GET_PROTOCOL open takes no driver ownership. *pci_io may be set even
// when the result is null, so callers test the returned pointer.
UsbHostController* UsbHostControllerDriver::ControllerOf(EFI_HANDLE controller,
                                                         EFI_PCI_IO_PROTOCOL** pci_io) {
  VOID* interface = nullptr;
  if (EFI_ERROR(
          Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  *pci_io = static_cast<EFI_PCI_IO_PROTOCOL*>(interface);
  PciClassCode code{};
  if (!ReadPciClassCode(*pci_io, &code) || code.base_class != PCI_CLASS_SERIAL ||
      code.sub_class != PCI_CLASS_SERIAL_USB)
    return nullptr;
  UsbHostController* hardware = BoardHardwareOf<UsbHostController>(board_, *pci_io);
  UINT16 revision = RevisionOfInterface(code.interface);
  // Revision 0 stands for an unknown interface and is refused by itself, or it would match a model
  // built with revision 0. An EHCI function needs a model of revision 2.
  return hardware != nullptr && revision != 0 && hardware->MajorRevision() == revision ? hardware : nullptr;
}

EFI_STATUS UsbHostControllerDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_PCI_IO_PROTOCOL* pci_io = nullptr;
  if (ControllerOf(controller, &pci_io) == nullptr) return EFI_UNSUPPORTED;
  VOID* interface = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // The BY_DRIVER open was only a probe for another owner; it must be released here so that Start
  // can take it.
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

EFI_STATUS UsbHostControllerDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_PCI_IO_PROTOCOL* pci_io = nullptr;
  UsbHostController* hardware = ControllerOf(controller, &pci_io);
  if (hardware == nullptr) return EFI_UNSUPPORTED;
  VOID* interface = nullptr;
  EFI_STATUS status = OpenByDriver(controller, EFI_PCI_IO_PROTOCOL_GUID, &interface);
  if (EFI_ERROR(status)) return status;
  // Stays 0 if the query fails, so the mask below then enables nothing.
  UINT64 supported = 0;
  pci_io->Attributes(pci_io, EfiPciIoAttributeOperationSupported, 0, &supported);
  pci_io->Attributes(pci_io, EfiPciIoAttributeOperationEnable,
                     supported & (EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER), nullptr);
  auto& hc = controllers_[controller];
  hc = std::make_unique<Usb2HcDevice>(*hardware);
  status = BootServices()->InstallProtocolInterface(&controller, &EFI_USB2_HC_PROTOCOL_GUID,
                                                    EFI_NATIVE_INTERFACE, hc->Protocol());
  if (EFI_ERROR(status)) {
    controllers_.erase(controller);
    CloseDriverOpens(controller);
  }
  return status;
}

EFI_STATUS UsbHostControllerDriver::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it = controllers_.find(controller);
  if (it == controllers_.end()) return EFI_DEVICE_ERROR;
  // Uninstalling stops the USB bus driver above first.
  if (EFI_ERROR(BootServices()->UninstallProtocolInterface(controller, &EFI_USB2_HC_PROTOCOL_GUID,
                                                           it->second->Protocol())))
    return EFI_DEVICE_ERROR;
  // Looked up again because the uninstall runs other drivers' stop code before it returns.
  it = controllers_.find(controller);
  if (it != controllers_.end()) {
    it->second->CancelAsyncTransfers();
    controllers_.erase(it);
  }
  return CloseDriverOpens(controller);
}

}  // namespace emulator
