/*
 * Implements the USB I/O protocol for one interface of an enumerated device. Each static entry
 * point recovers its object from This; transfers then go to the host controller with the address,
 * speed and packet size held in the shared device record, while device, configuration, interface
 * and endpoint descriptors are answered from memory. String descriptors are the exception and are
 * read from the device on request. Data toggles are kept per endpoint in toggles_ and carried from
 * one transfer to the next until a port reset clears them.
 */
#include "emulator/devices/usb_io_interface.h"

#include <cstring>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"

namespace emulator {
namespace {

UsbIoInterface* Interface(EFI_USB_IO_PROTOCOL* This) { return OwnerOf<UsbIoInterface>(This); }

// In milliseconds, for the requests made through UsbControl; the protocol's own transfers use the
// caller's timeout.
constexpr UINTN kTransferTimeoutMs = 3000;

}  // namespace

// The address is a parameter rather than taken from the record because a device just reset answers
// at address 0. With EfiUsbNoData both data and length are replaced, by null and a zero count, so
// callers may pass null for them.
EFI_STATUS UsbControl(const UsbDeviceRecord& device, UINT8 address, EFI_USB_DEVICE_REQUEST request,
                      EFI_USB_DATA_DIRECTION direction, VOID* data, UINTN* length, UINT32* result) {
  UINTN none = 0;
  return device.hc->ControlTransfer(device.hc, address, device.speed, device.max_packet0, &request, direction,
                                    direction == EfiUsbNoData ? nullptr : data,
                                    direction == EfiUsbNoData ? &none : length, kTransferTimeoutMs, nullptr,
                                    result);
}

// Takes a share of the device record, so the record outlives whichever interface of the device is
// destroyed first, and keeps its own copy of the interface description.
UsbIoInterface::UsbIoInterface(std::shared_ptr<UsbDeviceRecord> device, const UsbInterfaceInfo& interface)
    : device_(std::move(device)), interface_(interface) {
  // The protocol record points back at this object, which is how the static entry points find it
  // from This. A copied object would carry the old pointer, hence the deleted copy operations.
  io_.owner = this;
  EFI_USB_IO_PROTOCOL& p = io_.protocol;
  p.UsbControlTransfer = UsbControlTransfer;
  p.UsbBulkTransfer = UsbBulkTransfer;
  p.UsbAsyncInterruptTransfer = UsbAsyncInterruptTransfer;
  p.UsbSyncInterruptTransfer = UsbSyncInterruptTransfer;
  p.UsbIsochronousTransfer = UsbIsochronousTransfer;
  p.UsbAsyncIsochronousTransfer = UsbAsyncIsochronousTransfer;
  p.UsbGetDeviceDescriptor = UsbGetDeviceDescriptor;
  p.UsbGetConfigDescriptor = UsbGetConfigDescriptor;
  p.UsbGetInterfaceDescriptor = UsbGetInterfaceDescriptor;
  p.UsbGetEndpointDescriptor = UsbGetEndpointDescriptor;
  p.UsbGetStringDescriptor = UsbGetStringDescriptor;
  p.UsbGetSupportedLanguages = UsbGetSupportedLanguages;
  p.UsbPortReset = UsbPortReset;
}

// The node's payload is the port byte followed by the interface byte: port 2, interface 1 gives 02
// 01.
std::vector<UINT8> UsbIoInterface::DeviceNode() const {
  UINT8 node[2] = {device_->port, InterfaceNumber()};
  return path_bytes::Node(MESSAGING_DEVICE_PATH, MSG_USB_DP, node, sizeof(node));
}

// The address is compared whole, with its direction bit, so 0x81 and 0x01 are different endpoints.
// The type comes from the low attribute bits: asking for 0x81 as bulk when it is an interrupt
// endpoint gives null, which the transfer methods turn into EFI_INVALID_PARAMETER. The pointer
// refers into interface_ and lives as long as this object.
const EFI_USB_ENDPOINT_DESCRIPTOR* UsbIoInterface::Endpoint(UINT8 address, UINT8 type) const {
  for (const auto& endpoint : interface_.endpoints)
    if (endpoint.EndpointAddress == address && (endpoint.Attributes & USB_ENDPOINT_TYPE_MASK) == type)
      return &endpoint;
  return nullptr;
}

EFI_STATUS EFIAPI UsbIoInterface::UsbControlTransfer(EFI_USB_IO_PROTOCOL* This,
                                                     EFI_USB_DEVICE_REQUEST* Request,
                                                     EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout,
                                                     VOID* Data, UINTN DataLength, UINT32* Status) noexcept {
  // EfiUsbNoData is the highest direction value, so anything above it is no direction at all.
  if (Request == nullptr || Status == nullptr || Direction > EfiUsbNoData) return EFI_INVALID_PARAMETER;
  const UsbDeviceRecord& device = *Interface(This)->device_;
  // DataLength comes by value, so the host controller updates this local copy and the caller is
  // not told how many bytes moved.
  UINTN length = DataLength;
  UINTN none = 0;
  bool no_data = Direction == EfiUsbNoData;
  return device.hc->ControlTransfer(device.hc, device.address, device.speed, device.max_packet0, Request,
                                    Direction, no_data ? nullptr : Data, no_data ? &none : &length, Timeout,
                                    nullptr, Status);
}

EFI_STATUS EFIAPI UsbIoInterface::UsbBulkTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                  UINTN* DataLength, UINTN Timeout, UINT32* Status) noexcept {
  UsbIoInterface* self = Interface(This);
  const EFI_USB_ENDPOINT_DESCRIPTOR* endpoint = self->Endpoint(DeviceEndpoint, USB_ENDPOINT_BULK);
  if (endpoint == nullptr || Data == nullptr || DataLength == nullptr || Status == nullptr)
    return EFI_INVALID_PARAMETER;
  const UsbDeviceRecord& device = *self->device_;
  // The host controller takes an array of buffers; only the first is filled, matching the count of
  // 1 passed below, and the rest are null.
  VOID* buffers[EFI_USB_MAX_BULK_BUFFER_NUM] = {Data};
  // The first use of an endpoint creates its entry as 0, the toggle a configured endpoint starts
  // with. The host controller is handed its address, so the value left by one transfer starts the
  // next. The key includes the direction bit, which keeps IN and OUT toggles apart.
  UINT8& toggle = self->toggles_[DeviceEndpoint];
  return device.hc->BulkTransfer(device.hc, device.address, DeviceEndpoint, device.speed,
                                 endpoint->MaxPacketSize, 1, buffers, DataLength, &toggle, Timeout, nullptr,
                                 Status);
}

// Starts polling when IsNewTransfer is true and cancels it when false. Both cases go through the
// endpoint check, so a cancel must also name an interrupt endpoint of this interface.
EFI_STATUS EFIAPI UsbIoInterface::UsbAsyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                            BOOLEAN IsNewTransfer, UINTN PollingInterval,
                                                            UINTN DataLength,
                                                            EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack,
                                                            VOID* Context) noexcept {
  UsbIoInterface* self = Interface(This);
  const EFI_USB_ENDPOINT_DESCRIPTOR* endpoint = self->Endpoint(DeviceEndpoint, USB_ENDPOINT_INTERRUPT);
  if (endpoint == nullptr) return EFI_INVALID_PARAMETER;
  const UsbDeviceRecord& device = *self->device_;
  // A std::map entry keeps its address when other endpoints are added, so this reference is not
  // disturbed by their first use.
  UINT8& toggle = self->toggles_[DeviceEndpoint];
  return device.hc->AsyncInterruptTransfer(device.hc, device.address, DeviceEndpoint, device.speed,
                                           endpoint->MaxPacketSize, IsNewTransfer, &toggle, PollingInterval,
                                           DataLength, nullptr, InterruptCallBack, Context);
}

// Shares the endpoint's toggle with the asynchronous form, since both move data on the same
// endpoint.
EFI_STATUS EFIAPI UsbIoInterface::UsbSyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                           VOID* Data, UINTN* DataLength, UINTN Timeout,
                                                           UINT32* Status) noexcept {
  UsbIoInterface* self = Interface(This);
  const EFI_USB_ENDPOINT_DESCRIPTOR* endpoint = self->Endpoint(DeviceEndpoint, USB_ENDPOINT_INTERRUPT);
  if (endpoint == nullptr || Data == nullptr || DataLength == nullptr || Status == nullptr)
    return EFI_INVALID_PARAMETER;
  const UsbDeviceRecord& device = *self->device_;
  UINT8& toggle = self->toggles_[DeviceEndpoint];
  return device.hc->SyncInterruptTransfer(device.hc, device.address, DeviceEndpoint, device.speed,
                                          endpoint->MaxPacketSize, Data, DataLength, &toggle, Timeout,
                                          nullptr, Status);
}

// The emulated devices have no isochronous endpoints.
EFI_STATUS EFIAPI UsbIoInterface::UsbIsochronousTransfer(EFI_USB_IO_PROTOCOL*, UINT8, VOID*, UINTN,
                                                         UINT32*) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoInterface::UsbAsyncIsochronousTransfer(EFI_USB_IO_PROTOCOL*, UINT8, VOID*, UINTN,
                                                              EFI_ASYNC_USB_TRANSFER_CALLBACK,
                                                              VOID*) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoInterface::UsbGetDeviceDescriptor(
    EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_DESCRIPTOR* DeviceDescriptor) noexcept {
  if (DeviceDescriptor == nullptr) return EFI_INVALID_PARAMETER;
  *DeviceDescriptor = Interface(This)->device_->device;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbIoInterface::UsbGetConfigDescriptor(
    EFI_USB_IO_PROTOCOL* This, EFI_USB_CONFIG_DESCRIPTOR* ConfigurationDescriptor) noexcept {
  if (ConfigurationDescriptor == nullptr) return EFI_INVALID_PARAMETER;
  *ConfigurationDescriptor = Interface(This)->device_->configuration.configuration;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbIoInterface::UsbGetInterfaceDescriptor(
    EFI_USB_IO_PROTOCOL* This, EFI_USB_INTERFACE_DESCRIPTOR* InterfaceDescriptor) noexcept {
  if (InterfaceDescriptor == nullptr) return EFI_INVALID_PARAMETER;
  *InterfaceDescriptor = Interface(This)->interface_.interface;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI
UsbIoInterface::UsbGetEndpointDescriptor(EFI_USB_IO_PROTOCOL* This, UINT8 EndpointIndex,
                                         EFI_USB_ENDPOINT_DESCRIPTOR* EndpointDescriptor) noexcept {
  if (EndpointDescriptor == nullptr) return EFI_INVALID_PARAMETER;
  // EndpointIndex is a position in the interface's list, not an endpoint address: with two
  // endpoints, 0 and 1 are valid and 2 gives EFI_NOT_FOUND.
  const auto& endpoints = Interface(This)->interface_.endpoints;
  if (EndpointIndex >= endpoints.size()) return EFI_NOT_FOUND;
  *EndpointDescriptor = endpoints[EndpointIndex];
  return EFI_SUCCESS;
}

// Reads the string from the device and returns it as a null-terminated copy in pool memory, which
// the caller must free. A failed transfer or a malformed descriptor gives EFI_NOT_FOUND, and
// *String is written only on success.
EFI_STATUS EFIAPI UsbIoInterface::UsbGetStringDescriptor(EFI_USB_IO_PROTOCOL* This, UINT16 LangID,
                                                         UINT8 StringID, CHAR16** String) noexcept {
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  // Index 0 is the language table, not a string.
  if (StringID == 0) return EFI_NOT_FOUND;
  const UsbDeviceRecord& device = *Interface(This)->device_;
  // 255 is the longest descriptor that a one-byte length field can describe.
  UINT8 buffer[255] = {};
  UINTN length = sizeof(buffer);
  UINT32 result = 0;
  // The request value holds the descriptor type in its high byte and the string index in its low
  // byte: type 3, index 2 gives 0x0302. The language goes in the index field.
  EFI_USB_DEVICE_REQUEST request = {USB_ENDPOINT_DIR_IN, USB_REQ_GET_DESCRIPTOR,
                                    static_cast<UINT16>((USB_DESC_TYPE_STRING << 8) | StringID), LangID,
                                    sizeof(buffer)};
  if (EFI_ERROR(UsbControl(device, device.address, request, EfiUsbDataIn, buffer, &length, &result)))
    return EFI_NOT_FOUND;
  // The device's own length byte, bounded by what arrived.
  if (length < 2 || buffer[1] != USB_DESC_TYPE_STRING || buffer[0] < 2 || buffer[0] > length)
    return EFI_NOT_FOUND;
  // Two header bytes precede the UTF-16 text, which has no terminator of its own. A length byte of
  // 6 gives 2 characters and a 6-byte allocation with the terminator; an odd trailing byte is
  // dropped by the division.
  UINTN chars = (buffer[0] - 2) / 2;
  VOID* pool = nullptr;
  if (EFI_ERROR(BootServices()->AllocatePool(EfiBootServicesData, (chars + 1) * sizeof(CHAR16), &pool)))
    return EFI_OUT_OF_RESOURCES;
  auto* text = static_cast<CHAR16*>(pool);
  std::memcpy(text, buffer + 2, chars * sizeof(CHAR16));
  text[chars] = 0;
  *String = text;
  return EFI_SUCCESS;
}

// Hands out the record's own table rather than a copy, so the caller must not free it and may use
// it only while the device record lives. The size is in bytes: two languages give 4.
EFI_STATUS EFIAPI UsbIoInterface::UsbGetSupportedLanguages(EFI_USB_IO_PROTOCOL* This, UINT16** LangIDTable,
                                                           UINT16* TableSize) noexcept {
  if (LangIDTable == nullptr || TableSize == nullptr) return EFI_INVALID_PARAMETER;
  auto& languages = Interface(This)->device_->languages;
  *LangIDTable = languages.data();
  *TableSize = static_cast<UINT16>(languages.size() * sizeof(UINT16));
  return EFI_SUCCESS;
}

// Resets the root-hub port, then repeats the addressing and configuration steps, so that the
// address and configuration in the shared record hold again. The order is fixed: the address
// request goes to address 0, and the configuration request goes to the address just assigned.
EFI_STATUS EFIAPI UsbIoInterface::UsbPortReset(EFI_USB_IO_PROTOCOL* This) noexcept {
  UsbIoInterface* self = Interface(This);
  UsbDeviceRecord& device = *self->device_;
  EFI_STATUS status = device.hc->SetRootHubPortFeature(device.hc, device.port, EfiUsbPortReset);
  if (EFI_ERROR(status)) return status;
  // Stall counts microseconds, so this waits 10 ms.
  BootServices()->Stall(10 * 1000);
  device.hc->ClearRootHubPortFeature(device.hc, device.port, EfiUsbPortResetChange);
  // The reset left the device at address 0, unconfigured: give it back its address and configuration.
  UINT32 result = 0;
  status = UsbControl(device, 0, {USB_REQ_TYPE_STANDARD, USB_REQ_SET_ADDRESS, device.address, 0, 0},
                      EfiUsbNoData, nullptr, nullptr, &result);
  if (EFI_ERROR(status)) return EFI_DEVICE_ERROR;
  // Gives the device 2 ms to settle at its new address before it is spoken to there.
  BootServices()->Stall(2 * 1000);
  status = UsbControl(device, device.address,
                      {USB_REQ_TYPE_STANDARD, USB_REQ_SET_CONFIG,
                       device.configuration.configuration.ConfigurationValue, 0, 0},
                      EfiUsbNoData, nullptr, nullptr, &result);
  // Configuring a device returns its endpoints to DATA0, so the remembered toggles no longer
  // apply; the next transfer recreates them as 0.
  self->toggles_.clear();
  return EFI_ERROR(status) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

}  // namespace emulator
