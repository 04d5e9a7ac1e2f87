// ACPI nodes (type 2): Acpi with its shortcuts (PciRoot, PcieRoot, Floppy, Keyboard, Serial,
// ParallelPort), AcpiEx and its shortcut AcpiExp, and AcpiAdr.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

struct AcpiShortcut {
  std::u16string_view name;
  UINT32 product;  // of the PNP id the shortcut stands for
};

// Formatting takes its names from this table and parsing takes them from kForms, so a shortcut
// needs an entry in both, with the same product number, for written text to read back as the same
// node.
constexpr AcpiShortcut kShortcuts[] = {
    {u"PciRoot", 0x0A03},  {u"PcieRoot", 0x0A08}, {u"Floppy", 0x0604},
    {u"Keyboard", 0x0301}, {u"Serial", 0x0501},   {u"ParallelPort", 0x0401},
};

bool ParseAcpi(const NodeParams& p, NodeBuilder& node) {
  UINT32 hid, uid;
  if (!ParseEisaId(p[0], &hid) || !ParseNumber(p[1], &uid)) return false;
  node.U32(hid);
  node.U32(uid);
  return true;
}

template <UINT32 kProduct>
bool ParseAcpiShortcut(const NodeParams& p, NodeBuilder& node) {
  UINT32 uid;
  if (!ParseNumber(p[0], &uid)) return false;
  node.U32(EisaPnpId(kProduct));
  node.U32(uid);
  return true;
}

std::optional<std::u16string> FormatAcpi(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  UINT32 hid = r.U32();
  UINT32 uid = r.U32();
  // Data left over after the two values gives nullopt, and NodeText then writes the node in the
  // Path(...) form.
  if (!r.AtEnd()) return std::nullopt;
  // The whole HID must match: PNP0A03 with UID 0 becomes PciRoot(0x0), or Acpi(PNP0A03,0x0) when
  // shortcuts are off.
  if (options.allowShortcuts) {
    for (const AcpiShortcut& shortcut : kShortcuts)
      if (hid == EisaPnpId(shortcut.product)) return FormText(shortcut.name, {Hex(uid)});
  }
  return FormText(u"Acpi", {EisaIdText(hid), Hex(uid)});
}

// The node holds HID, UID, CID and then the strings in the order HIDSTR, UIDSTR, CIDSTR.
bool ParseAcpiEx(const NodeParams& p, NodeBuilder& node) {
  UINT32 hid, cid, uid;
  std::string hidStr, cidStr, uidStr;
  if (!ParseEisaId(p[0], &hid) || !ParseEisaId(p[1], &cid) || !ParseNumber(p[2], &uid) ||
      !ParseAscii(Unquote(p[3]), &hidStr) || !ParseAscii(Unquote(p[4]), &cidStr) ||
      !ParseAscii(Unquote(p[5]), &uidStr))
    return false;
  // The text order is HID, CID, UID, HIDSTR, CIDSTR, UIDSTR, so the second and third numbers
  // change places here, as do the last two strings.
  node.U32(hid);
  node.U32(uid);
  node.U32(cid);
  node.AsciiZ(hidStr);
  node.AsciiZ(uidStr);
  node.AsciiZ(cidStr);
  return true;
}

// AcpiExp(HID,CID,UIDSTR): an AcpiEx node with UID 0 and no HIDSTR or CIDSTR.
bool ParseAcpiExp(const NodeParams& p, NodeBuilder& node) {
  UINT32 hid, cid;
  std::string uidStr;
  if (!ParseEisaId(p[0], &hid) || !ParseEisaId(p[1], &cid) || !ParseAscii(Unquote(p[2]), &uidStr))
    return false;
  // Fields the text cannot give are still written, since FormatAcpiEx finds each field by its
  // position.
  node.U32(hid);
  node.U32(0);
  node.U32(cid);
  node.AsciiZ("");
  node.AsciiZ(uidStr);
  node.AsciiZ("");
  return true;
}

std::optional<std::u16string> FormatAcpiEx(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  UINT32 hid = r.U32();
  UINT32 uid = r.U32();
  UINT32 cid = r.U32();
  std::optional<std::string_view> hidStr = r.AsciiZ();
  std::optional<std::string_view> uidStr = r.AsciiZ();
  std::optional<std::string_view> cidStr = r.AsciiZ();
  // AtEnd is tested first because the strings may be dereferenced only after all three were read.
  // They are written without quotes, so a string that is not a plain parameter sends the node to
  // the Path(...) form.
  if (!r.AtEnd() || !IsPlainParameter(*hidStr) || !IsPlainParameter(*uidStr) || !IsPlainParameter(*cidStr))
    return std::nullopt;
  // AcpiExp has no place for a UID, HIDSTR or CIDSTR, so it is chosen only when leaving them out
  // loses nothing; UID 1 gives AcpiEx.
  if (options.allowShortcuts && uid == 0 && hidStr->empty() && cidStr->empty() && !uidStr->empty())
    return FormText(u"AcpiExp", {EisaIdText(hid), EisaIdText(cid), Widen(*uidStr)});
  return FormText(u"AcpiEx", {EisaIdText(hid), EisaIdText(cid), Hex(uid), Widen(*hidStr), Widen(*cidStr),
                              Widen(*uidStr)});
}

// AcpiAdr(DisplayDevice[,DisplayDevice...]): one 32-bit _ADR value per output.
bool ParseAcpiAdr(const NodeParams& p, NodeBuilder& node) {
  // Here an absent or empty value does not count as 0: AcpiAdr() and AcpiAdr(0x1,,0x2) both fail.
  if (p.Count() == 0) return false;
  for (size_t i = 0; i < p.Count(); ++i) {
    UINT32 adr;
    if (p[i].empty() || !ParseNumber(p[i], &adr)) return false;
    node.U32(adr);
  }
  return true;
}

std::optional<std::u16string> FormatAcpiAdr(const NodeView& node, TextOptions) {
  if (node.data.empty() || node.data.size() % 4 != 0) return std::nullopt;
  DataReader r(node.data);
  std::u16string text = u"AcpiAdr(";
  for (size_t i = 0; i < node.data.size() / 4; ++i) {
    if (i > 0) text += u',';
    text += Hex(r.U32());
  }
  return text + u")";
}

// The 16-bit node length includes the 4-byte header, which leaves 65531 data bytes, or 16382 whole
// values.
constexpr size_t kMaxAdrValues = (0xFFFF - 4) / 4;

// The number is the most parameters a form takes, checked by ParseNodeText; fewer still reach the
// parser.
constexpr TextForm kForms[] = {
    {u"Acpi", ACPI_DEVICE_PATH, ACPI_DP, 2, ParseAcpi},
    {u"PciRoot", ACPI_DEVICE_PATH, ACPI_DP, 1, ParseAcpiShortcut<0x0A03>},
    {u"PcieRoot", ACPI_DEVICE_PATH, ACPI_DP, 1, ParseAcpiShortcut<0x0A08>},
    {u"Floppy", ACPI_DEVICE_PATH, ACPI_DP, 1, ParseAcpiShortcut<0x0604>},
    {u"Keyboard", ACPI_DEVICE_PATH, ACPI_DP, 1, ParseAcpiShortcut<0x0301>},
    {u"Serial", ACPI_DEVICE_PATH, ACPI_DP, 1, ParseAcpiShortcut<0x0501>},
    {u"ParallelPort", ACPI_DEVICE_PATH, ACPI_DP, 1, ParseAcpiShortcut<0x0401>},
    {u"AcpiEx", ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, 6, ParseAcpiEx},
    {u"AcpiExp", ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, 3, ParseAcpiExp},
    {u"AcpiAdr", ACPI_DEVICE_PATH, ACPI_ADR_DP, kMaxAdrValues, ParseAcpiAdr},
};

constexpr NodeFormat kFormats[] = {
    {ACPI_DEVICE_PATH, ACPI_DP, FormatAcpi},
    {ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, FormatAcpiEx},
    {ACPI_DEVICE_PATH, ACPI_ADR_DP, FormatAcpiAdr},
};

}  // namespace

// The arrays have static lifetime, so the form pointers that FindTextForm returns from these spans
// stay valid.
std::span<const TextForm> AcpiTextForms() { return kForms; }
std::span<const NodeFormat> AcpiNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
