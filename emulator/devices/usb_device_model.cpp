/*
 * Plays the device end of USB requests from a fixed layout. The constructor turns the layout into
 * ready-made descriptor bytes, a string list and a list of endpoint addresses. Control then
 * answers standard requests from these and passes other request types to ClassRequest. The state
 * that changes is the address, the configuration value and the set of halted endpoints: Control
 * updates it, Reset clears it, and EndpointUsable consults it for derived classes. Bulk,
 * Interrupt, ClassRequest and OtherDescriptor refuse here, so a device kind overrides the ones it
 * supports.
 */
#include "emulator/devices/usb_device_model.h"

#include <algorithm>
#include <cstring>

namespace emulator {
namespace {

// Bits 5 and 6 of RequestType give the kind of request and bits 0 to 4 its recipient. For 0x21 the
// masks yield 0x20, a class request, and 1, an interface.
constexpr UINT8 kRequestTypeMask = 0x60;
constexpr UINT8 kRecipientMask = 0x1F;

// Copies no more than the source, the requested length and the buffer allow, and reports the
// count. Asking for 8 bytes of an 18-byte descriptor gives the first 8; a short answer is not an
// error.
UINT32 CopyIn(const std::vector<UINT8>& bytes, std::span<UINT8> data, UINTN* length) {
  UINTN count = std::min<UINTN>({bytes.size(), *length, data.size()});
  std::memcpy(data.data(), bytes.data(), count);
  *length = count;
  return EFI_USB_NOERROR;
}

}  // namespace

UsbDeviceModel::UsbDeviceModel(const UsbDeviceLayout& layout) : speed_(layout.speed) {
  // Returns the 1-based number that descriptors use for a string, with 0 for none. If the
  // manufacturer is empty and the product is not, the product gets index 1.
  auto string_index = [this](const std::u16string& text) -> UINT8 {
    if (text.empty()) return 0;
    strings_.push_back(text);
    return static_cast<UINT8>(strings_.size());
  };
  device_.Length = sizeof(device_);
  device_.DescriptorType = USB_DESC_TYPE_DEVICE;
  device_.BcdUSB = layout.usb_version;
  device_.MaxPacketSize0 = layout.speed == 3 ? 9 : 64;  // a SuperSpeed device gives 2^9
  device_.IdVendor = layout.vendor_id;
  device_.IdProduct = layout.product_id;
  device_.BcdDevice = layout.device_version;
  device_.StrManufacturer = string_index(layout.manufacturer);
  device_.StrProduct = string_index(layout.product);
  device_.StrSerialNumber = string_index(layout.serial);
  device_.NumConfigurations = 1;

  EFI_USB_CONFIG_DESCRIPTOR config{};
  config.Length = sizeof(config);
  config.DescriptorType = USB_DESC_TYPE_CONFIG;
  config.NumInterfaces = static_cast<UINT8>(layout.interfaces.size());
  config.ConfigurationValue = 1;
  config.Attributes = 0x80;  // bus powered
  config.MaxPower = 50;      // 100 mA
  // Leaves room for the header, which is written last because its TotalLength is known only after
  // the interfaces and endpoints have been appended.
  configuration_bytes_.resize(sizeof(config));
  for (size_t i = 0; i < layout.interfaces.size(); ++i) {
    const UsbInterfaceLayout& spec_interface = layout.interfaces[i];
    EFI_USB_INTERFACE_DESCRIPTOR interface {};
    interface.Length = sizeof(interface);
    interface.DescriptorType = USB_DESC_TYPE_INTERFACE;
    // Interface numbers follow the order of the layout, starting at 0.
    interface.InterfaceNumber = static_cast<UINT8>(i);
    interface.NumEndpoints = static_cast<UINT8>(spec_interface.endpoints.size());
    interface.InterfaceClass = spec_interface.interface_class;
    interface.InterfaceSubClass = spec_interface.sub_class;
    interface.InterfaceProtocol = spec_interface.protocol;
    auto* raw = reinterpret_cast<const UINT8*>(&interface);
    configuration_bytes_.insert(configuration_bytes_.end(), raw, raw + sizeof(interface));
    configuration_bytes_.insert(configuration_bytes_.end(), spec_interface.class_descriptor.begin(),
                                spec_interface.class_descriptor.end());
    for (const UsbEndpointLayout& e : spec_interface.endpoints) {
      EFI_USB_ENDPOINT_DESCRIPTOR endpoint{};
      endpoint.Length = sizeof(endpoint);
      endpoint.DescriptorType = USB_DESC_TYPE_ENDPOINT;
      endpoint.EndpointAddress = e.address;
      endpoint.Attributes = e.attributes;
      endpoint.MaxPacketSize = e.max_packet;
      endpoint.Interval = e.interval;
      auto* bytes = reinterpret_cast<const UINT8*>(&endpoint);
      configuration_bytes_.insert(configuration_bytes_.end(), bytes, bytes + sizeof(endpoint));
      // Remembered with the direction bit included, so EndpointUsable must be asked for the full
      // address: 0x81 and 0x01 are different endpoints.
      endpoints_.push_back(e.address);
    }
  }
  config.TotalLength = static_cast<UINT16>(configuration_bytes_.size());
  // Overwrites the zeroed bytes reserved at the front.
  std::memcpy(configuration_bytes_.data(), &config, sizeof(config));
}

// Only the bus state is cleared; the descriptors and strings last as long as the object.
void UsbDeviceModel::Reset() {
  address_ = 0;
  configuration_ = 0;
  halted_.clear();
}

// False for every endpoint until SET_CONFIGURATION selects a nonzero configuration.
bool UsbDeviceModel::EndpointUsable(UINT8 endpoint) const {
  return configuration_ != 0 &&
         std::find(endpoints_.begin(), endpoints_.end(), endpoint) != endpoints_.end() && !IsHalted(endpoint);
}

// Builds a two-byte header followed by UTF-16 text, so a three-character string takes 2 + 3 * 2 =
// 8 bytes.
UINT32 UsbDeviceModel::StringDescriptor(UINT8 index, UINT16 language, std::vector<UINT8>* out) const {
  std::u16string text;
  if (index == 0) {
    // Index 0 asks for the language table. Its one LANGID is a 16-bit word like a character, so it
    // can take the same path as text and gives 4 bytes. The language argument is ignored here.
    text.push_back(static_cast<char16_t>(kUsbLanguageEnglishUs));
  } else {
    // Indexes start at 1, so an index equal to the number of strings is still valid and names the
    // last one.
    if (language != kUsbLanguageEnglishUs || index > strings_.size()) return EFI_USB_ERR_STALL;
    text = strings_[index - 1];
  }
  // A descriptor's length is one byte: at most 126 characters fit.
  text.resize(std::min<size_t>(text.size(), 126));
  out->assign(2 + text.size() * 2, 0);
  (*out)[0] = static_cast<UINT8>(out->size());
  (*out)[1] = USB_DESC_TYPE_STRING;
  std::memcpy(out->data() + 2, text.data(), text.size() * 2);
  return EFI_USB_NOERROR;
}

UINT32 UsbDeviceModel::GetDescriptor(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data,
                                     UINTN* length) {
  // Value holds the type in its high byte and the index in its low byte: 0x0301 asks for string 1.
  UINT8 type = static_cast<UINT8>(request.Value >> 8);
  UINT8 index = static_cast<UINT8>(request.Value);
  std::vector<UINT8> bytes;
  switch (type) {
    case USB_DESC_TYPE_DEVICE: {
      auto* raw = reinterpret_cast<const UINT8*>(&device_);
      bytes.assign(raw, raw + sizeof(device_));
      break;
    }
    case USB_DESC_TYPE_CONFIG:
      if (index != 0) return EFI_USB_ERR_STALL;
      bytes = configuration_bytes_;
      break;
    case USB_DESC_TYPE_STRING:
      // For strings the request's Index field carries the language, not an interface.
      if (StringDescriptor(index, request.Index, &bytes) != EFI_USB_NOERROR) return EFI_USB_ERR_STALL;
      break;
    default:
      if (!OtherDescriptor(type, index, &bytes)) return EFI_USB_ERR_STALL;
  }
  *length = std::min<UINTN>(*length, request.Length);
  // The length has been cut to the request's own limit by now, so neither that limit nor the
  // caller's buffer is exceeded.
  return CopyIn(bytes, data, length);
}

UINT32 UsbDeviceModel::Control(const EFI_USB_DEVICE_REQUEST& request, std::span<UINT8> data, UINTN* length) {
  // Checked before the request code, because class and vendor requests reuse the same code numbers
  // with other meanings.
  if ((request.RequestType & kRequestTypeMask) != USB_REQ_TYPE_STANDARD)
    return ClassRequest(request, data, length);
  UINT8 recipient = request.RequestType & kRecipientMask;
  switch (request.Request) {
    case USB_REQ_GET_DESCRIPTOR:
      return GetDescriptor(request, data, length);
    case USB_REQ_SET_ADDRESS:
      // USB addresses have seven bits.
      if (request.Value > 127) return EFI_USB_ERR_STALL;
      address_ = static_cast<UINT8>(request.Value);
      *length = 0;
      return EFI_USB_NOERROR;
    case USB_REQ_SET_CONFIG:
      // The only configuration has the value 1, and 0 returns the device to the unconfigured
      // state.
      if (request.Value > 1) return EFI_USB_ERR_STALL;
      configuration_ = static_cast<UINT8>(request.Value);
      // Selecting a configuration clears the halts, even when it is the one already active.
      halted_.clear();
      *length = 0;
      return EFI_USB_NOERROR;
    case USB_REQ_GET_CONFIG:
      return CopyIn({configuration_}, data, length);
    case USB_REQ_GET_INTERFACE:
      // Alternate setting 0 is the only one, which is also why SET_INTERFACE stalls any other
      // value.
      return CopyIn({0}, data, length);
    case USB_REQ_SET_INTERFACE:
      *length = 0;
      return request.Value == 0 ? EFI_USB_NOERROR : EFI_USB_ERR_STALL;
    case USB_REQ_GET_STATUS:
      // The status is two bytes. For an endpoint, bit 0 of the first tells whether it is halted;
      // for a device or interface both bytes are zero.
      return CopyIn({static_cast<UINT8>(recipient == USB_TARGET_ENDPOINT &&
                                        IsHalted(static_cast<UINT8>(request.Index))),
                     0},
                    data, length);
    case USB_REQ_CLEAR_FEATURE:
    case USB_REQ_SET_FEATURE:
      *length = 0;
      // Only the endpoint halt has an effect. Other features are acknowledged and change nothing.
      if (recipient == USB_TARGET_ENDPOINT && request.Value == USB_FEATURE_ENDPOINT_HALT) {
        if (request.Request == USB_REQ_CLEAR_FEATURE)
          halted_.erase(static_cast<UINT8>(request.Index));
        else
          Halt(static_cast<UINT8>(request.Index));
      }
      return EFI_USB_NOERROR;
    default:
      return EFI_USB_ERR_STALL;
  }
}

UINT32 UsbDeviceModel::ClassRequest(const EFI_USB_DEVICE_REQUEST&, std::span<UINT8>, UINTN*) {
  return EFI_USB_ERR_STALL;
}

bool UsbDeviceModel::OtherDescriptor(UINT8, UINT8, std::vector<UINT8>*) const { return false; }

// The data endpoints stall until a derived class overrides these two methods.
UINT32 UsbDeviceModel::Bulk(UINT8, std::span<UINT8>, UINTN*) { return EFI_USB_ERR_STALL; }

UINT32 UsbDeviceModel::Interrupt(UINT8, std::span<UINT8>, UINTN*) { return EFI_USB_ERR_STALL; }

}  // namespace emulator
