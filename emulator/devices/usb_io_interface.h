// One interface of an enumerated USB device as the USB bus driver publishes
// it: EFI_USB_IO_PROTOCOL, whose transfers go to the host controller at the
// device's address and whose descriptors are those read at enumeration.
// Data transfers are accepted only on the interface's own endpoints of the
// matching kind (EFI_INVALID_PARAMETER otherwise).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "emulator/devices/driver_support.h"
#include "emulator/devices/usb_configuration.h"
#include "uefi/protocols/usb2_hc.h"

namespace emulator {

// What the bus driver learnt of a device; shared by the device's interfaces.
struct UsbDeviceRecord {
  EFI_USB2_HC_PROTOCOL* hc = nullptr;
  UINT8 port = 0;
  UINT8 address = 0;
  UINT8 speed = 0;
  UINTN max_packet0 = 8;
  EFI_USB_DEVICE_DESCRIPTOR device{};
  UsbConfigurationInfo configuration;
  std::vector<UINT16> languages;
};

class UsbIoInterface {
 public:
  UsbIoInterface(std::shared_ptr<UsbDeviceRecord> device, const UsbInterfaceInfo& interface);
  UsbIoInterface(const UsbIoInterface&) = delete;
  UsbIoInterface& operator=(const UsbIoInterface&) = delete;

  EFI_USB_IO_PROTOCOL* Protocol() { return &io_.protocol; }
  const UsbDeviceRecord& Device() const { return *device_; }
  UINT8 InterfaceNumber() const { return interface_.interface.InterfaceNumber; }
  // USB(port,interface), the node below the host controller.
  std::vector<UINT8> DeviceNode() const;

 private:
  static EFI_STATUS EFIAPI UsbControlTransfer(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_REQUEST* Request,
                                              EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout, VOID* Data,
                                              UINTN DataLength, UINT32* Status) noexcept;
  static EFI_STATUS EFIAPI UsbBulkTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                           UINTN* DataLength, UINTN Timeout, UINT32* Status) noexcept;
  static EFI_STATUS EFIAPI UsbAsyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                     BOOLEAN IsNewTransfer, UINTN PollingInterval,
                                                     UINTN DataLength,
                                                     EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack,
                                                     VOID* Context) noexcept;
  static EFI_STATUS EFIAPI UsbSyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                    VOID* Data, UINTN* DataLength, UINTN Timeout,
                                                    UINT32* Status) noexcept;
  static EFI_STATUS EFIAPI UsbIsochronousTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                  UINTN DataLength, UINT32* Status) noexcept;
  static EFI_STATUS EFIAPI UsbAsyncIsochronousTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                       VOID* Data, UINTN DataLength,
                                                       EFI_ASYNC_USB_TRANSFER_CALLBACK IsochronousCallBack,
                                                       VOID* Context) noexcept;
  static EFI_STATUS EFIAPI UsbGetDeviceDescriptor(EFI_USB_IO_PROTOCOL* This,
                                                  EFI_USB_DEVICE_DESCRIPTOR* DeviceDescriptor) noexcept;
  static EFI_STATUS EFIAPI UsbGetConfigDescriptor(
      EFI_USB_IO_PROTOCOL* This, EFI_USB_CONFIG_DESCRIPTOR* ConfigurationDescriptor) noexcept;
  static EFI_STATUS EFIAPI UsbGetInterfaceDescriptor(
      EFI_USB_IO_PROTOCOL* This, EFI_USB_INTERFACE_DESCRIPTOR* InterfaceDescriptor) noexcept;
  static EFI_STATUS EFIAPI UsbGetEndpointDescriptor(EFI_USB_IO_PROTOCOL* This, UINT8 EndpointIndex,
                                                    EFI_USB_ENDPOINT_DESCRIPTOR* EndpointDescriptor) noexcept;
  static EFI_STATUS EFIAPI UsbGetStringDescriptor(EFI_USB_IO_PROTOCOL* This, UINT16 LangID, UINT8 StringID,
                                                  CHAR16** String) noexcept;
  static EFI_STATUS EFIAPI UsbGetSupportedLanguages(EFI_USB_IO_PROTOCOL* This, UINT16** LangIDTable,
                                                    UINT16* TableSize) noexcept;
  static EFI_STATUS EFIAPI UsbPortReset(EFI_USB_IO_PROTOCOL* This) noexcept;

  // The interface's endpoint at `address` of transfer type `type`; null when it has none.
  const EFI_USB_ENDPOINT_DESCRIPTOR* Endpoint(UINT8 address, UINT8 type) const;

  std::shared_ptr<UsbDeviceRecord> device_;
  UsbInterfaceInfo interface_;
  std::map<UINT8, UINT8> toggles_;
  ProtocolRecord<EFI_USB_IO_PROTOCOL, UsbIoInterface> io_;
};

// A control transfer to `device` through its host controller.
EFI_STATUS UsbControl(const UsbDeviceRecord& device, UINT8 address, EFI_USB_DEVICE_REQUEST request,
                      EFI_USB_DATA_DIRECTION direction, VOID* data, UINTN* length, UINT32* result);

}  // namespace emulator
