// EFI_USB2_HC_PROTOCOL of one emulated host controller: root-hub port
// status and features, and transfers routed by device address to the device
// models on the ports.
//
// Transfers complete at once. A device that is not there (no enabled port
// with that address) times out (EFI_TIMEOUT, EFI_USB_ERR_TIMEOUT); one that
// stalls fails (EFI_DEVICE_ERROR, EFI_USB_ERR_STALL). An interrupt endpoint
// with nothing to say NAKs: SyncInterruptTransfer polls it every millisecond
// of virtual time until its timeout, AsyncInterruptTransfer polls it from a
// periodic timer at the polling interval and calls back with each report.
// Isochronous transfers are not implemented by this controller
// (EFI_UNSUPPORTED), an answer USB2_HC leaves open to a controller.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "emulator/devices/driver_support.h"
#include "emulator/devices/usb_host_controller.h"
#include "uefi/protocols/usb2_hc.h"

namespace emulator {

class Usb2HcDevice {
 public:
  explicit Usb2HcDevice(UsbHostController& hardware);
  Usb2HcDevice(const Usb2HcDevice&) = delete;
  Usb2HcDevice& operator=(const Usb2HcDevice&) = delete;
  ~Usb2HcDevice();

  EFI_USB2_HC_PROTOCOL* Protocol() { return &hc_.protocol; }
  // Stops every asynchronous transfer (the controller is going away).
  void CancelAsyncTransfers();

 private:
  struct AsyncTransfer {
    Usb2HcDevice* owner;
    UINT8 address;
    UINT8 endpoint;
    EFI_ASYNC_USB_TRANSFER_CALLBACK callback;
    VOID* context;
    std::vector<UINT8> buffer;
    EFI_EVENT timer = nullptr;
  };

  static EFI_STATUS EFIAPI GetCapability(EFI_USB2_HC_PROTOCOL* This, UINT8* MaxSpeed, UINT8* PortNumber,
                                         UINT8* Is64BitCapable) noexcept;
  static EFI_STATUS EFIAPI Reset(EFI_USB2_HC_PROTOCOL* This, UINT16 Attributes) noexcept;
  static EFI_STATUS EFIAPI GetState(EFI_USB2_HC_PROTOCOL* This, EFI_USB_HC_STATE* State) noexcept;
  static EFI_STATUS EFIAPI SetState(EFI_USB2_HC_PROTOCOL* This, EFI_USB_HC_STATE State) noexcept;
  static EFI_STATUS EFIAPI ControlTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8 DeviceSpeed,
                                           UINTN MaximumPacketLength, EFI_USB_DEVICE_REQUEST* Request,
                                           EFI_USB_DATA_DIRECTION TransferDirection, VOID* Data,
                                           UINTN* DataLength, UINTN TimeOut,
                                           EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
                                           UINT32* TransferResult) noexcept;
  static EFI_STATUS EFIAPI BulkTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                        UINT8 EndPointAddress, UINT8 DeviceSpeed, UINTN MaximumPacketLength,
                                        UINT8 DataBuffersNumber, VOID* Data[EFI_USB_MAX_BULK_BUFFER_NUM],
                                        UINTN* DataLength, UINT8* DataToggle, UINTN TimeOut,
                                        EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
                                        UINT32* TransferResult) noexcept;
  static EFI_STATUS EFIAPI AsyncInterruptTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                                  UINT8 EndPointAddress, UINT8 DeviceSpeed,
                                                  UINTN MaxiumPacketLength, BOOLEAN IsNewTransfer,
                                                  UINT8* DataToggle, UINTN PollingInterval, UINTN DataLength,
                                                  EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
                                                  EFI_ASYNC_USB_TRANSFER_CALLBACK CallBackFunction,
                                                  VOID* Context) noexcept;
  static EFI_STATUS EFIAPI SyncInterruptTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                                 UINT8 EndPointAddress, UINT8 DeviceSpeed,
                                                 UINTN MaximumPacketLength, VOID* Data, UINTN* DataLength,
                                                 UINT8* DataToggle, UINTN TimeOut,
                                                 EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
                                                 UINT32* TransferResult) noexcept;
  static EFI_STATUS EFIAPI IsochronousTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                               UINT8 EndPointAddress, UINT8 DeviceSpeed,
                                               UINTN MaximumPacketLength, UINT8 DataBuffersNumber,
                                               VOID* Data[EFI_USB_MAX_ISO_BUFFER_NUM], UINTN DataLength,
                                               EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
                                               UINT32* TransferResult) noexcept;
  static EFI_STATUS EFIAPI AsyncIsochronousTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                                    UINT8 EndPointAddress, UINT8 DeviceSpeed,
                                                    UINTN MaximumPacketLength, UINT8 DataBuffersNumber,
                                                    VOID* Data[EFI_USB_MAX_ISO_BUFFER_NUM], UINTN DataLength,
                                                    EFI_USB2_HC_TRANSACTION_TRANSLATOR* Translator,
                                                    EFI_ASYNC_USB_TRANSFER_CALLBACK IsochronousCallBack,
                                                    VOID* Context) noexcept;
  static EFI_STATUS EFIAPI GetRootHubPortStatus(EFI_USB2_HC_PROTOCOL* This, UINT8 PortNumber,
                                                EFI_USB_PORT_STATUS* PortStatus) noexcept;
  static EFI_STATUS EFIAPI SetRootHubPortFeature(EFI_USB2_HC_PROTOCOL* This, UINT8 PortNumber,
                                                 EFI_USB_PORT_FEATURE PortFeature) noexcept;
  static EFI_STATUS EFIAPI ClearRootHubPortFeature(EFI_USB2_HC_PROTOCOL* This, UINT8 PortNumber,
                                                   EFI_USB_PORT_FEATURE PortFeature) noexcept;
  static VOID EFIAPI PollAsyncTransfer(EFI_EVENT Event, VOID* Context) noexcept;

  // Runs one interrupt IN transfer; the status and result bits as a transfer reports them.
  EFI_STATUS Interrupt(UINT8 address, UINT8 endpoint, VOID* data, UINTN* length, UINT32* result);
  void CancelAsync(UINT8 address, UINT8 endpoint);

  UsbHostController& hardware_;
  EFI_USB_HC_STATE state_ = EfiUsbHcStateOperational;
  std::list<AsyncTransfer> async_;  // a list: timers keep pointers to their entries
  ProtocolRecord<EFI_USB2_HC_PROTOCOL, Usb2HcDevice> hc_;
};

}  // namespace emulator
