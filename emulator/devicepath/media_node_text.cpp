// Media nodes (type 4): HD, CDROM, file paths, Media, FvFile, Fv, Offset. VenMedia is with the
// other vendor nodes. A file-path node has no name of its own: its text is the path name, and
// text that is no node form becomes one (see device_path_text.cpp).
#include <cstring>

#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

constexpr UINT8 MEDIA_RELATIVE_OFFSET_RANGE_DP = 0x08;

// HD(Partition,MBR|GPT,Signature,Start,Size): a 32-bit disk signature for MBR, a GUID for GPT.
bool ParseHd(const NodeParams& p, NodeBuilder& node) {
  UINT32 partition;
  UINT64 start, size;
  // Zeroed because an MBR signature fills just the first 4 of the 16 bytes; the other 12 are
  // written to the node as zeros.
  UINT8 signature[16] = {};
  UINT8 signatureType;
  // The scheme is matched exactly, including case, and has no default: an absent or differently
  // spelled scheme fails the parse.
  if (p[1] == u"MBR") {
    UINT32 mbr;
    if (!ParseNumber(p[2], &mbr)) return false;
    // Copies the number in host byte order. FormatHd reads it back as little-endian, so the two
    // agree on a little-endian host.
    std::memcpy(signature, &mbr, sizeof mbr);
    signatureType = SIGNATURE_TYPE_MBR;
  } else if (p[1] == u"GPT") {
    EFI_GUID guid;
    if (!ParseGuid(p[2], &guid)) return false;
    std::memcpy(signature, &guid, sizeof guid);
    signatureType = SIGNATURE_TYPE_GUID;
  } else {
    return false;
  }
  // Start and size may be missing, as in the short display text; empty text counts as 0 in
  // ParseNumber.
  if (!ParseNumber(p[0], &partition) || !ParseNumber(p[3], &start) || !ParseNumber(p[4], &size)) return false;
  node.U32(partition);
  node.U64(start);
  node.U64(size);
  node.Bytes(signature);
  // The table type is derived from the signature type, so the two bytes written here agree.
  // FormatHd refuses a node in which they do not.
  node.U8(signatureType == SIGNATURE_TYPE_MBR ? MBR_TYPE_PCAT : MBR_TYPE_EFI_PARTITION_TABLE_HEADER);
  node.U8(signatureType);
  return true;
}

// Expects 4 + 8 + 8 + 16 + 1 + 1 = 38 bytes of data, in the order ParseHd writes them.
std::optional<std::u16string> FormatHd(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  UINT32 partition = r.U32();
  UINT64 start = r.U64();
  UINT64 size = r.U64();
  // Bytes() returns an empty span when the data is too short, so the signature must not be used
  // before the AtEnd() check below.
  std::span<const UINT8> signature = r.Bytes(16);
  UINT8 mbrType = r.U8();
  UINT8 signatureType = r.U8();
  if (!r.AtEnd()) return std::nullopt;
  // Only the two partitioning schemes the text can name, with the table type each implies.
  std::u16string scheme, signatureText;
  if (signatureType == SIGNATURE_TYPE_MBR && mbrType == MBR_TYPE_PCAT) {
    // Reads the first 4 signature bytes as the disk signature; the remaining 12 have no place in
    // the text and are not checked.
    DataReader mbr(signature);
    scheme = u"MBR";
    signatureText = Hex(mbr.U32());
  } else if (signatureType == SIGNATURE_TYPE_GUID && mbrType == MBR_TYPE_EFI_PARTITION_TABLE_HEADER) {
    scheme = u"GPT";
    signatureText = GuidText(DataReader(signature).Guid());
  } else {
    return std::nullopt;
  }
  // The display form drops start and size, so parsing it again does not restore the full node. The
  // partition is printed in decimal, which ParseNumber reads as readily as a 0x form.
  if (options.displayOnly) return FormText(u"HD", {Decimal(partition), scheme, signatureText});
  return FormText(u"HD", {Decimal(partition), scheme, signatureText, Hex(start), Hex(size)});
}

bool ParseCdrom(const NodeParams& p, NodeBuilder& node) {
  UINT32 entry;
  UINT64 start, size;
  if (!ParseNumber(p[0], &entry) || !ParseNumber(p[1], &start) || !ParseNumber(p[2], &size)) return false;
  node.U32(entry);
  node.U64(start);
  node.U64(size);
  return true;
}

std::optional<std::u16string> FormatCdrom(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  UINT32 entry = r.U32();
  UINT64 start = r.U64();
  UINT64 size = r.U64();
  if (!r.AtEnd()) return std::nullopt;
  // As with HD, the display form leaves out the extent and keeps just the entry number.
  if (options.displayOnly) return FormText(u"CDROM", {Hex(entry)});
  return FormText(u"CDROM", {Hex(entry), Hex(start), Hex(size)});
}

// The name up to its terminator, or up to the end of the node when it has none.
std::optional<std::u16string> FormatFilePath(const NodeView& node, TextOptions) {
  // Characters take 2 bytes each; an odd length would make the loop below read one byte past the
  // end.
  if (node.data.size() % 2 != 0) return std::nullopt;
  std::u16string name;
  for (size_t i = 0; i < node.data.size(); i += 2) {
    // Joins a little-endian pair: bytes 41 00 become U+0041, the letter A.
    char16_t c = static_cast<char16_t>(node.data[i] | node.data[i + 1] << 8);
    if (c == 0) break;
    name += c;
  }
  // Returned bare, without FormText. Empty data, or data that starts with a terminator, gives an
  // empty string and not nullopt.
  return name;
}

// Shared by Media, FvFile and Fv, whose data is one GUID; the subtype comes from the kForms row.
// Unlike a number, the GUID has no default, because ParseGuid refuses empty text.
bool ParseGuidNode(const NodeParams& p, NodeBuilder& node) {
  EFI_GUID guid;
  if (!ParseGuid(p[0], &guid)) return false;
  node.Guid(guid);
  return true;
}

// The name is a template argument because a formatter must fit the plain FormatNode function
// pointer, which has no room for an extra parameter. Each name yields its own function for
// kFormats.
template <const char16_t* kName>
std::optional<std::u16string> FormatGuidNode(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  EFI_GUID guid = r.Guid();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(kName, {GuidText(guid)});
}

// Named arrays, since a string literal cannot be a template argument. kForms uses the same arrays,
// which keeps the parsed and the printed names identical.
constexpr char16_t kMediaName[] = u"Media";
constexpr char16_t kFvFileName[] = u"FvFile";
constexpr char16_t kFvName[] = u"Fv";

// Offset(StartingOffset,EndingOffset); the node starts with 4 reserved bytes.
bool ParseOffset(const NodeParams& p, NodeBuilder& node) {
  UINT64 start, end;
  if (!ParseNumber(p[0], &start) || !ParseNumber(p[1], &end)) return false;
  node.U32(0);
  node.U64(start);
  node.U64(end);
  return true;
}

// Skips the 4 reserved bytes without checking them, so a node with nonzero reserved bytes still
// gets a text, and parsing that text writes zeros there.
std::optional<std::u16string> FormatOffset(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  r.U32();
  UINT64 start = r.U64();
  UINT64 end = r.U64();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Offset", {Hex(start), Hex(end)});
}

// File paths have no row here, as their text carries no form name to look up; kFormats below does
// list them.
constexpr TextForm kForms[] = {
    {u"HD", MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, 5, ParseHd},
    {u"CDROM", MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, 3, ParseCdrom},
    {kMediaName, MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP, 1, ParseGuidNode},
    {kFvFileName, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, 1, ParseGuidNode},
    {kFvName, MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, 1, ParseGuidNode},
    {u"Offset", MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP, 2, ParseOffset},
};

constexpr NodeFormat kFormats[] = {
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, FormatHd},
    {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, FormatCdrom},
    {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, FormatFilePath},
    {MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP, FormatGuidNode<kMediaName>},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, FormatGuidNode<kFvFileName>},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, FormatGuidNode<kFvName>},
    {MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP, FormatOffset},
};

}  // namespace

std::span<const TextForm> MediaTextForms() { return kForms; }
std::span<const NodeFormat> MediaNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
