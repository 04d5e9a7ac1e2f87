// Storage messaging nodes (type 3): Ata, Scsi, Fibre, Sata, Unit.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

constexpr UINT8 MSG_FIBRECHANNEL_DP = 0x03;

// In both lists the position of a word is the byte stored in the node, so the order must not
// change.
constexpr std::u16string_view kChannels[] = {u"Primary", u"Secondary"};
constexpr std::u16string_view kDrives[] = {u"Master", u"Slave"};

// A keyword, whose index is the value, or a number.
bool ParseKeywordOrNumber(std::u16string_view text, std::span<const std::u16string_view> words, UINT8* out) {
  // The words are tried first and the number is the fallback, so "Secondary" and "1" both store 1.
  // Empty text matches no word and counts as 0 in ParseNumber, which makes a missing parameter
  // Primary or Master.
  if (std::optional<size_t> index = FindKeyword(text, words)) {
    *out = static_cast<UINT8>(*index);
    return true;
  }
  return ParseNumber(text, out);
}

// Ata(Controller,Drive,LUN) with Primary/Secondary and Master/Slave, or numbers for both.
bool ParseAta(const NodeParams& p, NodeBuilder& node) {
  UINT8 channel, drive;
  UINT16 lun;
  // The parameters are checked from left to right and nothing is appended to the node until all
  // three have parsed.
  if (!ParseKeywordOrNumber(p[0], kChannels, &channel) || !ParseKeywordOrNumber(p[1], kDrives, &drive) ||
      !ParseNumber(p[2], &lun))
    return false;
  // Writes 1 + 1 + 2 = 4 bytes in text order, the layout FormatAta reads back.
  node.U8(channel);
  node.U8(drive);
  node.U16(lun);
  return true;
}

std::optional<std::u16string> FormatAta(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT8 channel = r.U8();
  UINT8 drive = r.U8();
  UINT16 lun = r.U16();
  if (!r.AtEnd()) return std::nullopt;
  // Guards the two-entry lists below against an index out of range. If either value has no word,
  // both are printed as numbers: channel 2 with drive 0 gives Ata(0x2,0x0,...), which ParseAta
  // reads back to the same bytes.
  if (channel > 1 || drive > 1) return FormText(u"Ata", {Hex(channel), Hex(drive), Hex(lun)});
  return FormText(u"Ata", {std::u16string(kChannels[channel]), std::u16string(kDrives[drive]), Hex(lun)});
}

// Both numbers take 2 bytes here, whereas the LUN is 8 bytes in Fibre and 1 byte in Unit; the
// variable types must match the widths written.
bool ParseScsi(const NodeParams& p, NodeBuilder& node) {
  UINT16 pun, lun;
  if (!ParseNumber(p[0], &pun) || !ParseNumber(p[1], &lun)) return false;
  node.U16(pun);
  node.U16(lun);
  return true;
}

std::optional<std::u16string> FormatScsi(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT16 pun = r.U16();
  UINT16 lun = r.U16();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Scsi", {Hex(pun), Hex(lun)});
}

// Fibre(WWN,LUN); the node starts with 4 reserved bytes.
bool ParseFibre(const NodeParams& p, NodeBuilder& node) {
  UINT64 wwn, lun;
  if (!ParseNumber(p[0], &wwn) || !ParseNumber(p[1], &lun)) return false;
  // The reserved bytes must be written although the text does not mention them; otherwise the WWN
  // would start 4 bytes early and FormatFibre would find the data too short.
  node.U32(0);
  node.U64(wwn);
  node.U64(lun);
  return true;
}

std::optional<std::u16string> FormatFibre(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  // Moves past the reserved bytes; their value is neither checked nor shown. The whole layout is 4
  // + 8 + 8 = 20 bytes.
  r.U32();
  UINT64 wwn = r.U64();
  UINT64 lun = r.U64();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Fibre", {Hex(wwn), Hex(lun)});
}

// Sata(HBAPortNumber,PortMultiplierPortNumber,LUN).
bool ParseSata(const NodeParams& p, NodeBuilder& node) {
  UINT16 port, multiplierPort, lun;
  // Parameters left out at the end count as 0, so Sata(0x1) means port 1 with multiplier port 0
  // and LUN 0.
  if (!ParseNumber(p[0], &port) || !ParseNumber(p[1], &multiplierPort) || !ParseNumber(p[2], &lun))
    return false;
  node.U16(port);
  node.U16(multiplierPort);
  node.U16(lun);
  return true;
}

// Expects three 16-bit fields, 6 bytes in all, and prints each in full hex: a multiplier port of
// 0xFFFF appears as 0xFFFF, with no special word for it.
std::optional<std::u16string> FormatSata(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT16 port = r.U16();
  UINT16 multiplierPort = r.U16();
  UINT16 lun = r.U16();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Sata", {Hex(port), Hex(multiplierPort), Hex(lun)});
}

// The data is a single byte, so a node with more or less than that gets no Unit text from
// FormatUnit.
bool ParseUnit(const NodeParams& p, NodeBuilder& node) {
  UINT8 lun;
  if (!ParseNumber(p[0], &lun)) return false;
  node.U8(lun);
  return true;
}

std::optional<std::u16string> FormatUnit(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT8 lun = r.U8();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Unit", {Hex(lun)});
}

// A new form needs a row here for parsing and one in kFormats for printing, with the same type and
// subtype, or its text will work in one direction only.
constexpr TextForm kForms[] = {
    {u"Ata", MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, 3, ParseAta},
    {u"Scsi", MESSAGING_DEVICE_PATH, MSG_SCSI_DP, 2, ParseScsi},
    {u"Fibre", MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, 2, ParseFibre},
    {u"Sata", MESSAGING_DEVICE_PATH, MSG_SATA_DP, 3, ParseSata},
    {u"Unit", MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, 1, ParseUnit},
};

constexpr NodeFormat kFormats[] = {
    {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, FormatAta},
    {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, FormatScsi},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, FormatFibre},
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP, FormatSata},
    {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, FormatUnit},
};

}  // namespace

// Hands out views of the constant tables; nothing is copied and the caller owns nothing.
std::span<const TextForm> StorageTextForms() { return kForms; }
std::span<const NodeFormat> StorageNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
