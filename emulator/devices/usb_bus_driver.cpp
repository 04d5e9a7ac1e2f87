/*
 * Turns the devices on a host controller's root-hub ports into child handles that carry
 * EFI_USB_IO_PROTOCOL. Start opens the controller, keeps a Bus record for it in buses_ and hands
 * ports to EnumeratePort, which resets the port, takes a number from FreeAddress, has Identify set
 * the device up and then publishes its interfaces. The Bus holds the device records, and the
 * objects in interfaces_ refer to them. Stop trims both to the children that are left. Ports are
 * handled one after another, because a freshly reset device answers at address 0 until it has its
 * own.
 */
#include "emulator/devices/usb_bus_driver.h"

#include <algorithm>

namespace emulator {
namespace {

constexpr UINTN kResetRecoveryUs = 10 * 1000;
constexpr UINTN kSetAddressRecoveryUs = 2 * 1000;
constexpr UINT8 kMaxAddress = 127;

// The length is checked as well as the type, because Start casts an accepted node to
// USB_DEVICE_PATH and reads its port number.
bool IsUsbNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == MESSAGING_DEVICE_PATH && node->SubType == MSG_USB_DP &&
         DevicePathNodeLength(node) == sizeof(USB_DEVICE_PATH);
}

// The type goes in the high byte of Value and the index in the low byte, so string descriptor
// (type 3) index 0 gives 0x0300. The language travels in the Index field and is 0 for descriptors
// that are not strings.
EFI_USB_DEVICE_REQUEST GetDescriptor(UINT8 type, UINT8 index, UINT16 language, UINT16 length) {
  return {USB_ENDPOINT_DIR_IN, USB_REQ_GET_DESCRIPTOR, static_cast<UINT16>((type << 8) | index), language,
          length};
}

}  // namespace

EFI_STATUS UsbBusDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  if (remaining != nullptr && !IsEndOfPath(remaining) && !IsUsbNode(remaining)) return EFI_UNSUPPORTED;
  EFI_STATUS status = TestProtocol(controller, EFI_DEVICE_PATH_PROTOCOL_GUID);
  if (EFI_ERROR(status)) return status;
  // This must come before the trial open: Start keeps the protocol open BY_DRIVER, so opening it
  // again would report an error for a controller this driver already manages.
  if (buses_.count(controller) != 0) return EFI_SUCCESS;  // started before: may find more devices
  VOID* interface = nullptr;
  status = Open(controller, EFI_USB2_HC_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // The open was only a probe; Start opens the protocol again and keeps it.
  Close(controller, EFI_USB2_HC_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

EFI_STATUS UsbBusDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  if (buses_.count(controller) == 0) {
    VOID* interface = nullptr;
    EFI_STATUS status = OpenByDriver(controller, EFI_USB2_HC_PROTOCOL_GUID, &interface);
    if (EFI_ERROR(status)) return status;
    buses_[controller].hc = static_cast<EFI_USB2_HC_PROTOCOL*>(interface);
  }
  Bus& bus = buses_[controller];
  // An end node still leaves the controller bound, with an empty device list that a later Start
  // can fill.
  if (IsEndOfPath(remaining)) return EFI_SUCCESS;
  UINT8 max_speed = 0, ports = 0, dma64 = 0;
  if (EFI_ERROR(bus.hc->GetCapability(bus.hc, &max_speed, &ports, &dma64))) return EFI_DEVICE_ERROR;
  if (remaining != nullptr) {
    UINT8 port = reinterpret_cast<const USB_DEVICE_PATH*>(remaining)->ParentPortNumber;
    // A port number the controller does not have is passed over, and Start still succeeds.
    if (port < ports) EnumeratePort(controller, bus, port);
    return EFI_SUCCESS;
  }
  for (UINT8 port = 0; port < ports; ++port) EnumeratePort(controller, bus, port);
  return EFI_SUCCESS;
}

// Gives the lowest address no record uses: with 1 and 3 taken it returns 2. 0 means all 127 are in
// use, which is unambiguous because 0 is the default address and is never handed out.
UINT8 UsbBusDriver::FreeAddress(const Bus& bus) const {
  for (UINT8 address = 1; address <= kMaxAddress; ++address)
    if (std::none_of(bus.devices.begin(), bus.devices.end(),
                     [&](const auto& d) { return d->address == address; }))
      return address;
  return 0;
}

bool UsbBusDriver::Identify(UsbDeviceRecord& device, UINT8 address) {
  UINT32 result = 0;
  // The first eight bytes tell the packet size of endpoint 0; the rest comes once the device has its address.
  UINTN length = 8;
  if (EFI_ERROR(UsbControl(device, 0, GetDescriptor(USB_DESC_TYPE_DEVICE, 0, 0, 8), EfiUsbDataIn,
                           &device.device, &length, &result)) ||
      length < 8)
    return false;
  UINT8 packet = device.device.MaxPacketSize0;
  // SuperSpeed devices report the packet size as a power of two, so 9 means 512 bytes, and the cap
  // at 9 bounds the shift. At the other speeds the byte is the size itself, so 64 means 64.
  device.max_packet0 =
      device.speed == EFI_USB_SPEED_SUPER ? (UINTN{1} << std::min<UINT8>(packet, 9)) : packet;
  if (device.max_packet0 == 0) return false;
  // Still sent to address 0, since the device takes its new address only once this request
  // completes. Every request after it uses the new one.
  if (EFI_ERROR(UsbControl(device, 0, {USB_REQ_TYPE_STANDARD, USB_REQ_SET_ADDRESS, address, 0, 0},
                           EfiUsbNoData, nullptr, nullptr, &result)))
    return false;
  BootServices()->Stall(kSetAddressRecoveryUs);
  device.address = address;
  // The length goes in as the buffer size and comes back as the bytes received, so it is set anew
  // before each read.
  length = sizeof(device.device);
  if (EFI_ERROR(UsbControl(device, address, GetDescriptor(USB_DESC_TYPE_DEVICE, 0, 0, sizeof(device.device)),
                           EfiUsbDataIn, &device.device, &length, &result)) ||
      length != sizeof(device.device) || device.device.NumConfigurations == 0)
    return false;

  EFI_USB_CONFIG_DESCRIPTOR header{};
  length = sizeof(header);
  // The header is read alone first to learn TotalLength, which sizes the buffer for the whole set.
  // One interface with two endpoints, for example, needs 9 + 9 + 7 + 7 = 32 bytes.
  if (EFI_ERROR(UsbControl(device, address, GetDescriptor(USB_DESC_TYPE_CONFIG, 0, 0, sizeof(header)),
                           EfiUsbDataIn, &header, &length, &result)) ||
      length != sizeof(header) || header.TotalLength < sizeof(header))
    return false;
  std::vector<UINT8> bytes(header.TotalLength);
  length = bytes.size();
  if (EFI_ERROR(UsbControl(device, address, GetDescriptor(USB_DESC_TYPE_CONFIG, 0, 0, header.TotalLength),
                           EfiUsbDataIn, bytes.data(), &length, &result)) ||
      !ParseUsbConfiguration(std::span<const UINT8>(bytes.data(), length), &device.configuration))
    return false;

  // The language table: string descriptor 0, one LANGID per 16-bit word after the header.
  UINT8 table[255] = {};
  length = sizeof(table);
  // A device without strings may refuse this request. That is no failure: the language list just
  // stays empty.
  if (!EFI_ERROR(UsbControl(device, address, GetDescriptor(USB_DESC_TYPE_STRING, 0, 0, sizeof(table)),
                            EfiUsbDataIn, table, &length, &result)) &&
      length >= 2 && table[1] == USB_DESC_TYPE_STRING) {
    UINTN end = std::min<UINTN>(table[0], length);
    // Starting at 2 skips the length and type bytes, and testing i + 1 drops an odd last byte. A
    // table of 04 03 09 04 gives the single language 0x0409.
    for (UINTN i = 2; i + 1 < end; i += 2)
      device.languages.push_back(static_cast<UINT16>(table[i] | (table[i + 1] << 8)));
  }
  // The device must be configured before its other endpoints work, so the outcome of this last
  // request decides whether it is usable.
  return !EFI_ERROR(UsbControl(device, address,
                               {USB_REQ_TYPE_STANDARD, USB_REQ_SET_CONFIG,
                                device.configuration.configuration.ConfigurationValue, 0, 0},
                               EfiUsbNoData, nullptr, nullptr, &result));
}

void UsbBusDriver::EnumeratePort(EFI_HANDLE controller, Bus& bus, UINT8 port) {
  // A port with a record is left alone, so a repeated Start does not reset a device whose children
  // are in use.
  if (std::any_of(bus.devices.begin(), bus.devices.end(), [&](const auto& d) { return d->port == port; }))
    return;
  EFI_USB2_HC_PROTOCOL* hc = bus.hc;
  EFI_USB_PORT_STATUS status{};
  if (EFI_ERROR(hc->GetRootHubPortStatus(hc, port, &status)) ||
      (status.PortStatus & USB_PORT_STAT_CONNECTION) == 0)
    return;
  hc->ClearRootHubPortFeature(hc, port, EfiUsbPortConnectChange);
  hc->SetRootHubPortFeature(hc, port, EfiUsbPortReset);
  BootServices()->Stall(kResetRecoveryUs);
  hc->ClearRootHubPortFeature(hc, port, EfiUsbPortResetChange);
  // The status is read again because the reset is what enables the port, and the speed bits tested
  // below come from this second reading.
  if (EFI_ERROR(hc->GetRootHubPortStatus(hc, port, &status)) ||
      (status.PortStatus & USB_PORT_STAT_ENABLE) == 0)
    return;
  UINT8 address = FreeAddress(bus);
  if (address == 0) return;

  // Kept by the bus before anything that might not return, like every record of a driver; the
  // frames below hold no owning reference of their own.
  bus.devices.push_back(std::make_shared<UsbDeviceRecord>());
  UsbDeviceRecord* device = bus.devices.back().get();
  device->hc = hc;
  device->port = port;
  // No speed bit set means full speed.
  device->speed = (status.PortStatus & USB_PORT_STAT_SUPER_SPEED) != 0  ? EFI_USB_SPEED_SUPER
                  : (status.PortStatus & USB_PORT_STAT_HIGH_SPEED) != 0 ? EFI_USB_SPEED_HIGH
                  : (status.PortStatus & USB_PORT_STAT_LOW_SPEED) != 0  ? EFI_USB_SPEED_LOW
                                                                        : EFI_USB_SPEED_FULL;
  // Finds the shared pointer that owns the record, so each interface object can be given it
  // without this frame holding a copy.
  auto owner = [&]() -> const std::shared_ptr<UsbDeviceRecord>& {
    return *std::find_if(bus.devices.begin(), bus.devices.end(),
                         [&](const auto& d) { return d.get() == device; });
  };
  if (!Identify(*device, address)) {
    // The record goes, so the next Start tries the port again, and the port is disabled so that a
    // half-configured device does not stay active on the bus.
    std::erase_if(bus.devices, [&](const auto& d) { return d.get() == device; });
    hc->ClearRootHubPortFeature(hc, port, EfiUsbPortEnable);
    return;
  }
  for (const UsbInterfaceInfo& info : device->configuration.interfaces) {
    // The object has to exist before AddChild, which installs its protocol and device path node.
    // If that fails, only this interface is dropped and the loop goes on with the next.
    UsbIoInterface& interface = interfaces_.Add(controller, std::make_unique<UsbIoInterface>(owner(), info));
    EFI_HANDLE child = nullptr;
    if (EFI_ERROR(AddChild(controller, EFI_USB2_HC_PROTOCOL_GUID, interface.DeviceNode(),
                           {{EFI_USB_IO_PROTOCOL_GUID, interface.Protocol()}}, &child)))
      interfaces_.Remove(&interface);
    else
      interfaces_.SetHandle(&interface, child);
  }
}

EFI_STATUS UsbBusDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  // The base class runs first, because the records below are trimmed to the children that remain
  // after it.
  EFI_STATUS status = EmulatedDriver::Stop(controller, child_count, children);
  interfaces_.Prune(controller, ChildrenOf(controller));
  auto it = buses_.find(controller);
  if (it == buses_.end()) return status;
  // A device whose interfaces are all gone is forgotten; its port is enumerated afresh next time.
  std::vector<UsbIoInterface*> left = interfaces_.Of(controller);
  std::erase_if(it->second.devices, [&](const auto& device) {
    return std::none_of(left.begin(), left.end(),
                        [&](UsbIoInterface* i) { return &i->Device() == device.get(); });
  });
  // Only a successful stop of the controller itself, called with no children, forgets the bus.
  // Stopping some children keeps it bound.
  if (child_count == 0 && !EFI_ERROR(status)) buses_.erase(it);
  return status;
}

}  // namespace emulator
