// USB messaging nodes (type 3): USB, UsbClass with its class shortcuts, UsbWwid.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

// Class shortcuts: Name(VID,PID,SubClass,Protocol).
struct ClassShortcut {
  std::u16string_view name;
  UINT8 deviceClass;
};
// Only FormatUsbClass reads this table, matching on the class byte; text to node goes through the
// ParseClassShortcut entries in kForms instead. A name and class present here must therefore have
// the same pair there, or a node printed with a shortcut would not read back to the same bytes.
constexpr ClassShortcut kClassShortcuts[] = {
    {u"UsbAudio", 0x01},     {u"UsbCDCControl", 0x02},  {u"UsbHID", 0x03},        {u"UsbImage", 0x06},
    {u"UsbPrinter", 0x07},   {u"UsbMassStorage", 0x08}, {u"UsbHub", 0x09},        {u"UsbCDCData", 0x0A},
    {u"UsbSmartCard", 0x0B}, {u"UsbVideo", 0x0E},       {u"UsbDiagnostic", 0xDC}, {u"UsbWireless", 0xE0},
};

// Application-specific class 0xFE, one shortcut per sub-class: Name(VID,PID,Protocol).
constexpr UINT8 kApplicationClass = 0xFE;
struct SubClassShortcut {
  std::u16string_view name;
  UINT8 subClass;
};
// Searched only once the class byte is known to be kApplicationClass, because a sub-class value
// such as 0x01 means something different under each class. The pairs must agree with the
// ParseSubClassShortcut entries in kForms.
constexpr SubClassShortcut kSubClassShortcuts[] = {
    {u"UsbDeviceFirmwareUpdate", 0x01}, {u"UsbIrdaBridge", 0x02}, {u"UsbTestAndMeasurement", 0x03}};

// Both values are limited to a byte by the type of the output variable, so 0x100 fails, while an
// empty parameter reads as 0.
bool ParseUsb(const NodeParams& p, NodeBuilder& node) {
  UINT8 port, interface;
  if (!ParseNumber(p[0], &port) || !ParseNumber(p[1], &interface)) return false;
  node.U8(port);
  node.U8(interface);
  return true;
}

// Data that continues past the two bytes gives no text, since printing only the two known fields
// would silently drop the rest.
std::optional<std::u16string> FormatUsb(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT8 port = r.U8();
  UINT8 interface = r.U8();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"USB", {Hex(port), Hex(interface)});
}

// The class parsers share this one writer, so a shortcut and its long form produce identical
// nodes. The order of the fields is the order in which FormatUsbClass reads them back, and the two
// must change together.
void PutUsbClass(NodeBuilder& node, UINT16 vendor, UINT16 product, UINT8 deviceClass, UINT8 subClass,
                 UINT8 protocol) {
  node.U16(vendor);
  node.U16(product);
  node.U8(deviceClass);
  node.U8(subClass);
  node.U8(protocol);
}

// The long form, which can express any class. All five numbers are parsed before the first byte is
// written, so a bad parameter leaves the node data untouched.
bool ParseUsbClass(const NodeParams& p, NodeBuilder& node) {
  UINT16 vendor, product;
  UINT8 deviceClass, subClass, protocol;
  if (!ParseNumber(p[0], &vendor) || !ParseNumber(p[1], &product) || !ParseNumber(p[2], &deviceClass) ||
      !ParseNumber(p[3], &subClass) || !ParseNumber(p[4], &protocol))
    return false;
  PutUsbClass(node, vendor, product, deviceClass, subClass, protocol);
  return true;
}

// The class comes from the template argument, so the text has one parameter fewer and the
// sub-class moves up to p[2]. UsbHub(0x1234,2,0,1) gives the same node as
// UsbClass(0x1234,2,9,0,1).
template <UINT8 kClass>
bool ParseClassShortcut(const NodeParams& p, NodeBuilder& node) {
  UINT16 vendor, product;
  UINT8 subClass, protocol;
  if (!ParseNumber(p[0], &vendor) || !ParseNumber(p[1], &product) || !ParseNumber(p[2], &subClass) ||
      !ParseNumber(p[3], &protocol))
    return false;
  PutUsbClass(node, vendor, product, kClass, subClass, protocol);
  return true;
}

// Here both class and sub-class are implied by the name, leaving the protocol as p[2].
// UsbIrdaBridge(0x1234,2,5) gives the same node as UsbClass(0x1234,2,0xFE,2,5).
template <UINT8 kSubClass>
bool ParseSubClassShortcut(const NodeParams& p, NodeBuilder& node) {
  UINT16 vendor, product;
  UINT8 protocol;
  if (!ParseNumber(p[0], &vendor) || !ParseNumber(p[1], &product) || !ParseNumber(p[2], &protocol))
    return false;
  PutUsbClass(node, vendor, product, kApplicationClass, kSubClass, protocol);
  return true;
}

// Picks the shortest name that still carries every field: a value is left out of the text only
// when the chosen name implies it.
std::optional<std::u16string> FormatUsbClass(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  UINT16 vendor = r.U16();
  UINT16 product = r.U16();
  UINT8 deviceClass = r.U8();
  UINT8 subClass = r.U8();
  UINT8 protocol = r.U8();
  if (!r.AtEnd()) return std::nullopt;
  if (options.allowShortcuts) {
    for (const ClassShortcut& shortcut : kClassShortcuts)
      if (shortcut.deviceClass == deviceClass)
        return FormText(shortcut.name, {Hex(vendor), Hex(product), Hex(subClass), Hex(protocol)});
    // A sub-class without a shortcut, such as 0x04, drops out of the loop and is printed as
    // UsbClass below with 0xFE spelled out.
    if (deviceClass == kApplicationClass)
      for (const SubClassShortcut& shortcut : kSubClassShortcuts)
        if (shortcut.subClass == subClass)
          return FormText(shortcut.name, {Hex(vendor), Hex(product), Hex(protocol)});
  }
  return FormText(u"UsbClass", {Hex(vendor), Hex(product), Hex(deviceClass), Hex(subClass), Hex(protocol)});
}

// UsbWwid(VID,PID,InterfaceNumber,"SerialNumber"); the node holds the interface first and
// the serial number as wide characters without a terminator.
bool ParseUsbWwid(const NodeParams& p, NodeBuilder& node) {
  // The interface number is 16 bits wide in this node, unlike the single byte that ParseUsb
  // writes.
  UINT16 vendor, product, interface;
  if (!ParseNumber(p[0], &vendor) || !ParseNumber(p[1], &product) || !ParseNumber(p[2], &interface))
    return false;
  // The text puts the interface third but the node stores it first, so the writes deliberately do
  // not follow the order of the parameters.
  node.U16(interface);
  node.U16(vendor);
  node.U16(product);
  node.Wide(Unquote(p[3]));
  return true;
}

std::optional<std::u16string> FormatUsbWwid(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT16 interface = r.U16();
  UINT16 vendor = r.U16();
  UINT16 product = r.U16();
  std::span<const UINT8> serialBytes = r.Rest();
  // An odd number of bytes cannot be split into 16-bit characters; refusing it here also keeps the
  // loop's serialBytes[i + 1] within the span.
  if (!r.AtEnd() || serialBytes.size() % 2 != 0) return std::nullopt;
  std::u16string serial;
  // Characters are assembled low byte first: the bytes 41 00 become 0x0041, the letter A.
  for (size_t i = 0; i < serialBytes.size(); i += 2)
    serial += static_cast<char16_t>(serialBytes[i] | serialBytes[i + 1] << 8);
  // A serial number containing a quote or an unprintable character would not survive being read
  // back, so the node gets no text from here rather than a misleading one.
  if (!IsQuotableParameter(serial)) return std::nullopt;
  return FormText(u"UsbWwid", {Hex(vendor), Hex(product), Hex(interface), u"\"" + serial + u"\""});
}

// The number in each entry is how many parameters its parser indexes: five for the full class
// form, four when the name fixes the class, three when it fixes the sub-class too. Many names
// share MSG_USB_CLASS_DP, so only the name selects the parser.
constexpr TextForm kForms[] = {
    {u"USB", MESSAGING_DEVICE_PATH, MSG_USB_DP, 2, ParseUsb},
    {u"UsbClass", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 5, ParseUsbClass},
    {u"UsbAudio", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x01>},
    {u"UsbCDCControl", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x02>},
    {u"UsbHID", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x03>},
    {u"UsbImage", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x06>},
    {u"UsbPrinter", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x07>},
    {u"UsbMassStorage", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x08>},
    {u"UsbHub", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x09>},
    {u"UsbCDCData", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x0A>},
    {u"UsbSmartCard", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x0B>},
    {u"UsbVideo", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0x0E>},
    {u"UsbDiagnostic", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0xDC>},
    {u"UsbWireless", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 4, ParseClassShortcut<0xE0>},
    {u"UsbDeviceFirmwareUpdate", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 3, ParseSubClassShortcut<0x01>},
    {u"UsbIrdaBridge", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 3, ParseSubClassShortcut<0x02>},
    {u"UsbTestAndMeasurement", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, 3, ParseSubClassShortcut<0x03>},
    {u"UsbWwid", MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, 4, ParseUsbWwid},
};

// One entry covers the whole class subtype, because FormatUsbClass chooses among the shortcut
// names itself; a new shortcut needs no entry here.
constexpr NodeFormat kFormats[] = {
    {MESSAGING_DEVICE_PATH, MSG_USB_DP, FormatUsb},
    {MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, FormatUsbClass},
    {MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, FormatUsbWwid},
};

}  // namespace

// The span refers to a constexpr array with static storage, so it stays valid for the whole run.
std::span<const TextForm> UsbTextForms() { return kForms; }
std::span<const NodeFormat> UsbNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
