/*
 * Implements the USB 2.0 host controller protocol on top of a UsbHostController model, whose
 * devices answer transfers directly through Control, Bulk and Interrupt. Transfers go through only
 * in the operational state and to an address where a device is found; otherwise they report a
 * timeout. Asynchronous interrupt transfers live in async_, each with a periodic timer whose
 * notification polls the device and calls the client back. Reset cancels them, disables the ports
 * and halts the controller, so a client must call SetState before transferring again. The root hub
 * methods read and change the port flags of the model.
 */
#include "emulator/devices/usb2_hc_device.h"

#include <algorithm>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// The entry points are static and receive only the protocol pointer; this finds the device behind
// it.
Usb2HcDevice* Hc(EFI_USB2_HC_PROTOCOL* This) { return OwnerOf<Usb2HcDevice>(This); }

// The resets carried out here. Their debug variants are recognised by Reset but answered with
// EFI_UNSUPPORTED.
constexpr UINT16 kSupportedResets = EFI_USB_HC_RESET_GLOBAL | EFI_USB_HC_RESET_HOST_CONTROLLER;

// The status of a finished transfer from its result bits.
EFI_STATUS StatusOf(UINT32 result) {
  if (result == EFI_USB_NOERROR) return EFI_SUCCESS;
  // Timeout takes precedence when several bits are set. Any other bit, NAK included, gives
  // EFI_DEVICE_ERROR, so code that wants to retry on NAK has to look at the result bits and not at
  // the status.
  if ((result & EFI_USB_ERR_TIMEOUT) != 0) return EFI_TIMEOUT;
  return EFI_DEVICE_ERROR;
}

}  // namespace

// The hardware model is held by reference and must outlive this object.
Usb2HcDevice::Usb2HcDevice(UsbHostController& hardware) : hardware_(hardware) {
  hc_.owner = this;
  EFI_USB2_HC_PROTOCOL& p = hc_.protocol;
  p.GetCapability = GetCapability;
  p.Reset = Reset;
  p.GetState = GetState;
  p.SetState = SetState;
  p.ControlTransfer = ControlTransfer;
  p.BulkTransfer = BulkTransfer;
  p.AsyncInterruptTransfer = AsyncInterruptTransfer;
  p.SyncInterruptTransfer = SyncInterruptTransfer;
  p.IsochronousTransfer = IsochronousTransfer;
  p.AsyncIsochronousTransfer = AsyncIsochronousTransfer;
  p.GetRootHubPortStatus = GetRootHubPortStatus;
  p.SetRootHubPortFeature = SetRootHubPortFeature;
  p.ClearRootHubPortFeature = ClearRootHubPortFeature;
  p.MajorRevision = hardware.MajorRevision();
  p.MinorRevision = 0;
}

Usb2HcDevice::~Usb2HcDevice() {
  // Timers left behind would call into freed memory; close them while the platform can.
  Platform* platform = Platform::CurrentOrNull();
  // Without a current platform there are no events to close. IsValid passes over timers that no
  // longer exist there.
  if (platform != nullptr)
    for (AsyncTransfer& transfer : async_)
      if (platform->Events().IsValid(transfer.timer)) platform->Events().CloseEvent(transfer.timer);
}

// Address and endpoint go to CancelAsync by value, so they survive the erase of the entry they
// came from. The front entry matches its own key, so every pass removes one and the loop ends.
void Usb2HcDevice::CancelAsyncTransfers() {
  while (!async_.empty()) CancelAsync(async_.front().address, async_.front().endpoint);
}

// Address and endpoint together identify a transfer. At most one entry has a given pair, because
// AsyncInterruptTransfer cancels the old one before adding another, so the search can stop at the
// first match. Finding none is not an error.
void Usb2HcDevice::CancelAsync(UINT8 address, UINT8 endpoint) {
  for (auto it = async_.begin(); it != async_.end(); ++it) {
    if (it->address != address || it->endpoint != endpoint) continue;
    // The timer goes first: its notification context is the address of this entry, which the erase
    // makes invalid.
    BootServices()->CloseEvent(it->timer);
    async_.erase(it);
    return;
  }
}

EFI_STATUS EFIAPI Usb2HcDevice::GetCapability(EFI_USB2_HC_PROTOCOL* This, UINT8* MaxSpeed, UINT8* PortNumber,
                                              UINT8* Is64BitCapable) noexcept {
  if (MaxSpeed == nullptr || PortNumber == nullptr || Is64BitCapable == nullptr) return EFI_INVALID_PARAMETER;
  UsbHostController& hardware = Hc(This)->hardware_;
  *MaxSpeed = hardware.MaxSpeed();
  *PortNumber = hardware.PortCount();
  *Is64BitCapable = 1;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Usb2HcDevice::Reset(EFI_USB2_HC_PROTOCOL* This, UINT16 Attributes) noexcept {
  // Zero or an unknown bit is a bad argument, while a known debug bit is merely unsupported, so
  // the two tests must stay in this order.
  if (Attributes == 0 || (Attributes & ~(kSupportedResets | EFI_USB_HC_RESET_GLOBAL_WITH_DEBUG |
                                         EFI_USB_HC_RESET_HOST_WITH_DEBUG)) != 0)
    return EFI_INVALID_PARAMETER;
  if ((Attributes & ~kSupportedResets) != 0) return EFI_UNSUPPORTED;
  Usb2HcDevice* hc = Hc(This);
  // Stops polling before the devices are reset, so no client callback is run by a timer for a
  // transfer that belonged to the old state.
  hc->CancelAsyncTransfers();
  for (UINT8 i = 0; i < hc->hardware_.PortCount(); ++i) {
    UsbHostController::Port* port = hc->hardware_.PortAt(i);
    // Ports come back disabled, so a client has to reset or enable them again. The connect and
    // reset change flags are kept.
    port->enabled = false;
    if (port->device != nullptr) port->device->Reset();
  }
  // Transfers time out from here on until SetState selects EfiUsbHcStateOperational.
  hc->state_ = EfiUsbHcStateHalt;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Usb2HcDevice::GetState(EFI_USB2_HC_PROTOCOL* This, EFI_USB_HC_STATE* State) noexcept {
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  *State = Hc(This)->state_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Usb2HcDevice::SetState(EFI_USB2_HC_PROTOCOL* This, EFI_USB_HC_STATE State) noexcept {
  // EfiUsbHcStateMaximum marks the end of the enumeration and is not a state itself. Any real
  // state may follow any other.
  if (State >= EfiUsbHcStateMaximum) return EFI_INVALID_PARAMETER;
  Hc(This)->state_ = State;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Usb2HcDevice::ControlTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress, UINT8,
                                                UINTN MaximumPacketLength, EFI_USB_DEVICE_REQUEST* Request,
                                                EFI_USB_DATA_DIRECTION TransferDirection, VOID* Data,
                                                UINTN* DataLength, UINTN, EFI_USB2_HC_TRANSACTION_TRANSLATOR*,
                                                UINT32* TransferResult) noexcept {
  if (Request == nullptr || TransferResult == nullptr || TransferDirection > EfiUsbNoData ||
      MaximumPacketLength == 0)
    return EFI_INVALID_PARAMETER;
  // Without a data stage the buffer may be null, and the length may be null or point to zero. With
  // one, both pointers are required.
  bool no_data = TransferDirection == EfiUsbNoData;
  if (!no_data && (Data == nullptr || DataLength == nullptr)) return EFI_INVALID_PARAMETER;
  if (no_data && DataLength != nullptr && *DataLength != 0) return EFI_INVALID_PARAMETER;
  Usb2HcDevice* hc = Hc(This);
  UsbDeviceModel* device = hc->hardware_.DeviceAt(DeviceAddress);
  // An absent device looks like one that never answers: the result bits and the status both say
  // timeout, and no time is spent waiting.
  if (hc->state_ != EfiUsbHcStateOperational || device == nullptr) {
    *TransferResult = EFI_USB_ERR_TIMEOUT;
    return EFI_TIMEOUT;
  }
  // Gives the device model a length to read and write even when the caller passed none.
  UINTN none = 0;
  UINTN* length = no_data ? &none : DataLength;
  // The span is sized from the length on entry, before Control gets the same variable to report
  // through.
  std::span<UINT8> data(static_cast<UINT8*>(Data), no_data ? 0 : *length);
  *TransferResult = device->Control(*Request, data, length);
  return StatusOf(*TransferResult);
}

EFI_STATUS EFIAPI Usb2HcDevice::BulkTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                             UINT8 EndPointAddress, UINT8, UINTN MaximumPacketLength,
                                             UINT8 DataBuffersNumber, VOID* Data[EFI_USB_MAX_BULK_BUFFER_NUM],
                                             UINTN* DataLength, UINT8* DataToggle, UINTN,
                                             EFI_USB2_HC_TRANSACTION_TRANSLATOR*,
                                             UINT32* TransferResult) noexcept {
  // The data toggle is a single bit, so a value other than 0 or 1 is refused before the device is
  // looked up.
  if (Data == nullptr || Data[0] == nullptr || DataLength == nullptr || DataToggle == nullptr ||
      TransferResult == nullptr || DataBuffersNumber == 0 || MaximumPacketLength == 0 ||
      (*DataToggle & ~1) != 0)
    return EFI_INVALID_PARAMETER;
  Usb2HcDevice* hc = Hc(This);
  UsbDeviceModel* device = hc->hardware_.DeviceAt(DeviceAddress);
  if (hc->state_ != EfiUsbHcStateOperational || device == nullptr) {
    *TransferResult = EFI_USB_ERR_TIMEOUT;
    return EFI_TIMEOUT;
  }
  std::span<UINT8> data(static_cast<UINT8*>(Data[0]), *DataLength);
  *TransferResult = device->Bulk(EndPointAddress, data, DataLength);
  // Each full or short packet moved flips the toggle.
  UINTN packets = (*DataLength + MaximumPacketLength - 1) / MaximumPacketLength;
  // The toggle advances by the packet count, modulo 2: 1300 bytes in packets of 512 make (1300 +
  // 511) / 512 = 3 packets, turning 0 into 1, while 1024 bytes make 2 and leave it. A transfer of
  // no bytes still counts as one packet. After an error the toggle stays as it was.
  if (*TransferResult == EFI_USB_NOERROR)
    *DataToggle = static_cast<UINT8>((*DataToggle + (packets ? packets : 1)) & 1);
  return StatusOf(*TransferResult);
}

// One attempt at an interrupt transfer, shared by the synchronous loop and the timer poll. On
// entry `length` holds the buffer size, and the device model gets the pointer to report through. A
// device with nothing to send shows up as EFI_USB_ERR_NAK in `result`, which both callers test
// before anything else.
EFI_STATUS Usb2HcDevice::Interrupt(UINT8 address, UINT8 endpoint, VOID* data, UINTN* length, UINT32* result) {
  UsbDeviceModel* device = hardware_.DeviceAt(address);
  if (state_ != EfiUsbHcStateOperational || device == nullptr) {
    *result = EFI_USB_ERR_TIMEOUT;
    return EFI_TIMEOUT;
  }
  *result = device->Interrupt(endpoint, std::span<UINT8>(static_cast<UINT8*>(data), *length), length);
  return StatusOf(*result);
}

EFI_STATUS EFIAPI Usb2HcDevice::SyncInterruptTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                                      UINT8 EndPointAddress, UINT8, UINTN MaximumPacketLength,
                                                      VOID* Data, UINTN* DataLength, UINT8* DataToggle,
                                                      UINTN TimeOut, EFI_USB2_HC_TRANSACTION_TRANSLATOR*,
                                                      UINT32* TransferResult) noexcept {
  // Interrupt transfers are accepted only for IN endpoints, which have the direction bit set in
  // their address.
  if (Data == nullptr || DataLength == nullptr || *DataLength == 0 || DataToggle == nullptr ||
      TransferResult == nullptr || MaximumPacketLength == 0 || (EndPointAddress & USB_ENDPOINT_DIR_IN) == 0)
    return EFI_INVALID_PARAMETER;
  Usb2HcDevice* hc = Hc(This);
  // Interrupt reports through DataLength, so the requested size is kept here and put back before
  // every attempt.
  UINTN wanted = *DataLength;
  // A timeout of 0 waits for as long as it takes; the scenario's time limit ends a wait that never ends.
  for (UINTN waited = 0;; ++waited) {
    *DataLength = wanted;
    EFI_STATUS status = hc->Interrupt(DeviceAddress, EndPointAddress, Data, DataLength, TransferResult);
    // Anything but NAK ends the wait, errors included. A missing device or a halted controller
    // therefore returns at once, however long the timeout.
    if (*TransferResult != EFI_USB_ERR_NAK) {
      // One successful transfer counts as one packet, so the toggle flips once.
      if (status == EFI_SUCCESS) *DataToggle ^= 1;
      return status;
    }
    // Tested after the attempt, so the device is asked at least once. With a TimeOut of 5 there
    // are six attempts and five stalls.
    if (TimeOut != 0 && waited >= TimeOut) break;
    // Stall takes microseconds, so each round is one millisecond, the unit of TimeOut.
    BootServices()->Stall(1000);
  }
  *DataLength = 0;
  *TransferResult = EFI_USB_ERR_TIMEOUT;
  return EFI_TIMEOUT;
}

// Timer notification for one entry of async_, run at TPL_NOTIFY once per polling interval until
// the transfer is cancelled.
VOID EFIAPI Usb2HcDevice::PollAsyncTransfer(EFI_EVENT, VOID* Context) noexcept {
  auto* transfer = static_cast<AsyncTransfer*>(Context);
  // The buffer keeps its full size between polls; the local length takes the count for this one.
  UINTN length = transfer->buffer.size();
  UINT32 result = EFI_USB_NOERROR;
  transfer->owner->Interrupt(transfer->address, transfer->endpoint, transfer->buffer.data(), &length,
                             &result);
  // Nothing new to report: the client is not called and the timer tries again at the next
  // interval. An error does reach the client, with a null buffer and length 0, and does not stop
  // the polling.
  if (result == EFI_USB_ERR_NAK) return;
  // The callback may cancel this very transfer: nothing of it is touched afterwards.
  transfer->callback(result == EFI_USB_NOERROR ? transfer->buffer.data() : nullptr,
                     result == EFI_USB_NOERROR ? length : 0, transfer->context, result);
}

EFI_STATUS EFIAPI Usb2HcDevice::AsyncInterruptTransfer(EFI_USB2_HC_PROTOCOL* This, UINT8 DeviceAddress,
                                                       UINT8 EndPointAddress, UINT8, UINTN MaxiumPacketLength,
                                                       BOOLEAN IsNewTransfer, UINT8* DataToggle,
                                                       UINTN PollingInterval, UINTN DataLength,
                                                       EFI_USB2_HC_TRANSACTION_TRANSLATOR*,
                                                       EFI_ASYNC_USB_TRANSFER_CALLBACK CallBackFunction,
                                                       VOID* Context) noexcept {
  Usb2HcDevice* hc = Hc(This);
  if ((EndPointAddress & USB_ENDPOINT_DIR_IN) == 0) return EFI_INVALID_PARAMETER;
  // A cancel request needs only the address and endpoint, so it is handled before the other
  // arguments are checked. It succeeds even if no such transfer is running.
  if (!IsNewTransfer) {
    hc->CancelAsync(DeviceAddress, EndPointAddress);
    return EFI_SUCCESS;
  }
  if (DataLength == 0 || DataToggle == nullptr || CallBackFunction == nullptr || MaxiumPacketLength == 0 ||
      PollingInterval < 1 || PollingInterval > 255)
    return EFI_INVALID_PARAMETER;
  // A new request replaces one already running on the same endpoint. This comes after the argument
  // checks, so an invalid request leaves the old transfer alone.
  hc->CancelAsync(DeviceAddress, EndPointAddress);
  // The timer starts as null, which lets the failure path below tell whether an event was created.
  hc->async_.push_back({hc, DeviceAddress, EndPointAddress, CallBackFunction, Context,
                        std::vector<UINT8>(DataLength), nullptr});
  // The address of this entry becomes the event's context, so the entry must not move in memory
  // while its timer exists.
  AsyncTransfer& transfer = hc->async_.back();
  EFI_STATUS status = BootServices()->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY,
                                                  PollAsyncTransfer, &transfer, &transfer.timer);
  // SetTimer counts in units of 100 ns, so an interval of 10 ms becomes 100000.
  if (!EFI_ERROR(status))
    status = BootServices()->SetTimer(transfer.timer, TimerPeriodic, PollingInterval * kTicksPerMillisecond);
  if (EFI_ERROR(status)) {
    // Reached with a timer when the event was created but could not be armed. It is closed before
    // the entry goes, leaving neither a timer without an entry nor an entry without a timer.
    if (transfer.timer != nullptr) BootServices()->CloseEvent(transfer.timer);
    hc->async_.pop_back();
  }
  return status;
}

EFI_STATUS EFIAPI Usb2HcDevice::IsochronousTransfer(EFI_USB2_HC_PROTOCOL*, UINT8, UINT8, UINT8, UINTN, UINT8,
                                                    VOID* [EFI_USB_MAX_ISO_BUFFER_NUM], UINTN,
                                                    EFI_USB2_HC_TRANSACTION_TRANSLATOR*, UINT32*) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Usb2HcDevice::AsyncIsochronousTransfer(EFI_USB2_HC_PROTOCOL*, UINT8, UINT8, UINT8, UINTN,
                                                         UINT8, VOID* [EFI_USB_MAX_ISO_BUFFER_NUM], UINTN,
                                                         EFI_USB2_HC_TRANSACTION_TRANSLATOR*,
                                                         EFI_ASYNC_USB_TRANSFER_CALLBACK, VOID*) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Usb2HcDevice::GetRootHubPortStatus(EFI_USB2_HC_PROTOCOL* This, UINT8 PortNumber,
                                                     EFI_USB_PORT_STATUS* PortStatus) noexcept {
  if (PortStatus == nullptr) return EFI_INVALID_PARAMETER;
  Usb2HcDevice* hc = Hc(This);
  UsbHostController::Port* port = hc->hardware_.PortAt(PortNumber);
  // Port numbers start at 0, as the loop in Reset shows; a null port means the number is out of
  // range.
  if (port == nullptr) return EFI_INVALID_PARAMETER;
  // Ports are reported as powered whether or not a device is attached.
  UINT16 status = USB_PORT_STAT_POWER;
  if (port->device != nullptr) {
    status |= USB_PORT_STAT_CONNECTION;
    switch (hc->hardware_.SpeedOf(*port->device)) {
      case EFI_USB_SPEED_LOW:
        status |= USB_PORT_STAT_LOW_SPEED;
        break;
      case EFI_USB_SPEED_HIGH:
        status |= USB_PORT_STAT_HIGH_SPEED;
        break;
      case EFI_USB_SPEED_SUPER:
        status |= USB_PORT_STAT_SUPER_SPEED;
        break;
      // Full speed has no bit of its own: it is what a connected port means when no speed bit is
      // set. A connected, enabled high-speed port reads 0x0503.
      default:
        break;
    }
  }
  if (port->enabled) status |= USB_PORT_STAT_ENABLE;
  // Change bits stay set across reads; the client acknowledges them through
  // ClearRootHubPortFeature.
  UINT16 change = 0;
  if (port->connect_change) change |= USB_PORT_STAT_C_CONNECTION;
  if (port->reset_change) change |= USB_PORT_STAT_C_RESET;
  *PortStatus = {status, change};
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI Usb2HcDevice::SetRootHubPortFeature(EFI_USB2_HC_PROTOCOL* This, UINT8 PortNumber,
                                                      EFI_USB_PORT_FEATURE PortFeature) noexcept {
  UsbHostController::Port* port = Hc(This)->hardware_.PortAt(PortNumber);
  if (port == nullptr) return EFI_INVALID_PARAMETER;
  switch (PortFeature) {
    case EfiUsbPortReset:
      // The reset completes at once: the device is back at address 0 and the port enabled.
      if (port->device != nullptr) {
        port->device->Reset();
        port->enabled = true;
      }
      // Raised for an empty port as well, so a client waiting for the reset to finish sees it end;
      // `enabled` is then left unchanged.
      port->reset_change = true;
      return EFI_SUCCESS;
    case EfiUsbPortEnable:
      // An empty port cannot be enabled: the request succeeds but the port stays off, which the
      // client learns from the port status.
      port->enabled = port->device != nullptr;
      return EFI_SUCCESS;
    // Accepted without effect, since the status built above has no suspend or owner bit and always
    // shows power.
    case EfiUsbPortSuspend:
    case EfiUsbPortPower:
    case EfiUsbPortOwner:
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS EFIAPI Usb2HcDevice::ClearRootHubPortFeature(EFI_USB2_HC_PROTOCOL* This, UINT8 PortNumber,
                                                        EFI_USB_PORT_FEATURE PortFeature) noexcept {
  UsbHostController::Port* port = Hc(This)->hardware_.PortAt(PortNumber);
  if (port == nullptr) return EFI_INVALID_PARAMETER;
  switch (PortFeature) {
    case EfiUsbPortEnable:
      // Only the port flag changes; the device is not reset and stays connected.
      port->enabled = false;
      return EFI_SUCCESS;
    // Clearing a change flag acknowledges the event and leaves the connection itself as it is.
    case EfiUsbPortConnectChange:
      port->connect_change = false;
      return EFI_SUCCESS;
    case EfiUsbPortResetChange:
      port->reset_change = false;
      return EFI_SUCCESS;
    // These succeed without touching the port, so a client that clears every feature in turn meets
    // no error.
    case EfiUsbPortSuspend:
    case EfiUsbPortPower:
    case EfiUsbPortOwner:
    case EfiUsbPortEnableChange:
    case EfiUsbPortSuspendChange:
    case EfiUsbPortOverCurrentChange:
      return EFI_SUCCESS;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

}  // namespace emulator
