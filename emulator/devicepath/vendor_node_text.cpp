// Vendor nodes: VenHw (type 1), VenMsg (type 3), VenMedia (type 4), each a GUID and optional
// data, and the messaging vendor GUIDs that have names of their own: the terminal types
// VenPcAnsi, VenVt100, VenVt100Plus, VenUtf8, and UartFlowCtrl and DebugPort.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

// These GUIDs are named objects with static storage because ParseNamedVendor takes one as a
// reference template argument and kNamedVendors keeps their addresses.
inline constexpr EFI_GUID kPcAnsiGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kVt100Guid = {
    0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kVt100PlusGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
inline constexpr EFI_GUID kVtUtf8Guid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
inline constexpr EFI_GUID kDebugPortGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};
inline constexpr EFI_GUID kUartFlowControlGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};

// Vendor nodes named by their GUID alone, with no data.
struct NamedVendor {
  std::u16string_view name;
  const EFI_GUID* guid;
};
// Used for printing only; each name needs a matching ParseNamedVendor entry in kForms to be
// readable as well. UartFlowCtrl is kept out because its GUID is followed by data.
constexpr NamedVendor kNamedVendors[] = {
    {u"VenPcAnsi", &kPcAnsiGuid}, {u"VenVt100", &kVt100Guid},      {u"VenVt100Plus", &kVt100PlusGuid},
    {u"VenUtf8", &kVtUtf8Guid},   {u"DebugPort", &kDebugPortGuid},
};

// UartFlowCtrl's 32-bit flow-control map; index = value.
constexpr std::u16string_view kFlowControls[] = {u"None", u"Hardware", u"XonXoff"};

// Serves all three vendor types, since the form entry and not the parser tells them apart. An
// empty second parameter adds nothing after the GUID, while "0A1B" adds the two bytes 0A and 1B.
bool ParseVendor(const NodeParams& p, NodeBuilder& node) {
  EFI_GUID guid;
  std::vector<UINT8> data;
  if (!ParseGuid(p[0], &guid) || !ParseHexBytes(p[1], &data)) return false;
  node.Guid(guid);
  node.Bytes(data);
  return true;
}

template <const EFI_GUID& kGuid>
bool ParseNamedVendor(const NodeParams&, NodeBuilder& node) {
  node.Guid(kGuid);
  return true;
}

// Only the exact keywords are accepted, so a number or empty text fails. "XonXoff" is found at
// index 2, and 2 is stored as a 32-bit value after the GUID.
bool ParseUartFlowCtrl(const NodeParams& p, NodeBuilder& node) {
  std::optional<size_t> flow = FindKeyword(p[0], kFlowControls);
  if (!flow) return false;
  node.Guid(kUartFlowControlGuid);
  node.U32(static_cast<UINT32>(*flow));
  return true;
}

// Without data the second parameter is left out entirely, which ParseVendor's empty case turns
// back into the same node.
std::optional<std::u16string> VendorText(std::u16string_view name, const NodeView& node) {
  DataReader r(node.data);
  EFI_GUID guid = r.Guid();
  std::span<const UINT8> data = r.Rest();
  if (!r.AtEnd()) return std::nullopt;
  if (data.empty()) return FormText(name, {GuidText(guid)});
  return FormText(name, {GuidText(guid), HexBytes(data)});
}

std::optional<std::u16string> FormatVenHw(const NodeView& node, TextOptions) {
  return VendorText(u"VenHw", node);
}

std::optional<std::u16string> FormatVenMedia(const NodeView& node, TextOptions) {
  return VendorText(u"VenMedia", node);
}

// Tries the special names first and falls back to the generic VenMsg form, which can show any GUID
// and data.
std::optional<std::u16string> FormatVenMsg(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  EFI_GUID guid = r.Guid();
  std::span<const UINT8> data = r.Rest();
  // If the reader is not cleanly at its end, the shortcuts are skipped and VendorText repeats the
  // check and returns no text.
  if (options.allowShortcuts && r.AtEnd()) {
    for (const NamedVendor& named : kNamedVendors)
      if (guid == *named.guid && data.empty()) return FormText(named.name, {});
    // The flow-control name is used only for exactly four data bytes holding 0, 1 or 2. Any other
    // length or value has no keyword, so it is printed as VenMsg with its bytes in hex and nothing
    // is lost.
    if (guid == kUartFlowControlGuid && data.size() == 4) {
      DataReader flow(data);
      UINT32 value = flow.U32();
      if (value < std::size(kFlowControls))
        return FormText(u"UartFlowCtrl", {std::u16string(kFlowControls[value])});
    }
  }
  return VendorText(u"VenMsg", node);
}

constexpr size_t kMaxVendorParams = 2;

// The three generic forms differ only in node type. The named forms all build the messaging vendor
// node, with 0 parameters where the GUID says everything and 1 for UartFlowCtrl.
constexpr TextForm kForms[] = {
    {u"VenHw", HARDWARE_DEVICE_PATH, HW_VENDOR_DP, kMaxVendorParams, ParseVendor},
    {u"VenMsg", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, kMaxVendorParams, ParseVendor},
    {u"VenMedia", MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, kMaxVendorParams, ParseVendor},
    {u"VenPcAnsi", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 0, ParseNamedVendor<kPcAnsiGuid>},
    {u"VenVt100", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 0, ParseNamedVendor<kVt100Guid>},
    {u"VenVt100Plus", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 0, ParseNamedVendor<kVt100PlusGuid>},
    {u"VenUtf8", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 0, ParseNamedVendor<kVtUtf8Guid>},
    {u"DebugPort", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 0, ParseNamedVendor<kDebugPortGuid>},
    {u"UartFlowCtrl", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, 1, ParseUartFlowCtrl},
};

// The vendor layout is the same under each type, so the type alone decides which name is printed;
// only the messaging entry also looks at the GUID.
constexpr NodeFormat kFormats[] = {
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, FormatVenHw},
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, FormatVenMsg},
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, FormatVenMedia},
};

}  // namespace

std::span<const TextForm> VendorTextForms() { return kForms; }
std::span<const NodeFormat> VendorNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
