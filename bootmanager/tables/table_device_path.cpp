/*
 * Turns a table text into a device path in one of two ways. A text that begins with the
 * BootOptionProtocol prefix is parsed here, first the GUID and then an optional decimal index, and
 * becomes a vendor node followed by an end node; other texts go to TextToDevicePath. Memory is
 * allocated only after the whole text has parsed, so a malformed one leaves nothing to free.
 */
#include "tables/table_device_path.h"

#include "lib/ascii_string.h"
#include "lib/device_path_text.h"
#include "lib/format_string.h"
#include "lib/pool_memory.h"
#include "lib/wide_string.h"
#include "protocols/boot_option_node.h"

namespace bootmanager {
namespace {

constexpr CHAR16 kNodePrefix[] = u"BootOptionProtocol(";
// One index byte at most in the text form.
constexpr UINTN kMaxNodeSize = sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH) + 1;

// Reads `digits` hexadecimal digits at *text into *value and moves past them.
bool ReadHex(const CHAR16** text, UINTN digits, UINT64* value) {
  *value = 0;
  for (UINTN i = 0; i < digits; ++i) {
    UINT8 digit = 0;
    // The terminator is no hexadecimal digit, so a short text fails here, with *text still at the
    // start of the number.
    if (!HexCharValue(&digit, (*text)[i])) return false;
    *value = *value << 4 | digit;
  }
  *text += digits;
  return true;
}

// Reads a GUID in the registry form (see kGuidByteOfPair).
bool ReadGuid(const CHAR16** text, EFI_GUID* guid) {
  UINT8* bytes = reinterpret_cast<UINT8*>(guid);
  for (UINTN pair = 0; pair < sizeof(kGuidByteOfPair); ++pair) {
    if (GuidTextDashBefore(pair) && *(*text)++ != u'-') return false;
    UINT64 value = 0;
    if (!ReadHex(text, 2, &value)) return false;
    // The first three GUID fields are written high byte first but stored little-endian: the
    // leading 96 of 96127086 goes to byte 3.
    bytes[kGuidByteOfPair[pair]] = static_cast<UINT8>(value);
  }
  return true;
}

// The node of the text after the prefix: "<guid>)" or "<guid>, NN)"; false
// for anything else. Stops at the first character that does not fit, so the
// terminator is never passed.
bool ParseNodeText(const CHAR16* text, EFI_GUID* provider, UINT8* index, bool* hasIndex) {
  if (!ReadGuid(&text, provider)) return false;
  *hasIndex = false;
  if (*text == u',') {
    ++text;
    while (*text == u' ') ++text;
    UINTN value = 0;
    UINTN digits = 0;
    // Three digits at most, so 255 passes and 256 fails the range check. In 0255 the last 5 stays
    // unread and fails the test for the closing parenthesis.
    for (; *text >= u'0' && *text <= u'9' && digits < 3; ++text, ++digits) value = value * 10 + (*text - u'0');
    if (digits == 0 || value > 0xFF) return false;
    *index = static_cast<UINT8>(value);
    *hasIndex = true;
  }
  return text[0] == u')' && text[1] == 0;
}

EFI_DEVICE_PATH_PROTOCOL* NewBootOptionNodePath(const EFI_GUID& provider, const UINT8* index) {
  UINT8 bytes[kMaxNodeSize + END_DEVICE_PATH_LENGTH] = {};
  // The length includes the index byte. A null pointer means no index, which differs from index 0.
  const UINT16 nodeLength = static_cast<UINT16>(sizeof(BOOT_OPTION_PROTOCOL_DEVICE_PATH) + (index != nullptr));
  BOOT_OPTION_PROTOCOL_DEVICE_PATH node = {};
  node.Header.Type = MESSAGING_DEVICE_PATH;
  node.Header.SubType = MSG_VENDOR_DP;
  node.Header.Length[0] = static_cast<UINT8>(nodeLength);
  node.Header.Length[1] = static_cast<UINT8>(nodeLength >> 8);
  node.VendorGuid = BOOT_OPTION_PROTOCOL_VENDOR_GUID;
  node.ProviderGuid = provider;
  MoveMemory(bytes, &node, sizeof(node));
  if (index != nullptr) bytes[sizeof(node)] = *index;
  // The end node follows the bytes in use, with or without an index. Its high length byte, end[3],
  // is already zero.
  UINT8* end = bytes + nodeLength;
  end[0] = END_DEVICE_PATH_TYPE;
  end[1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  end[2] = END_DEVICE_PATH_LENGTH;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(AllocateCopyBootPool(nodeLength + END_DEVICE_PATH_LENGTH, bytes));
}

}  // namespace

EFI_STATUS TableTextToDevicePath(const CHAR16* text, EFI_DEVICE_PATH_PROTOCOL** path) {
  if (path == nullptr) return EFI_INVALID_PARAMETER;
  *path = nullptr;
  if (text == nullptr) return EFI_INVALID_PARAMETER;
  const UINTN prefixLength = WideStrLength(kNodePrefix);
  if (WideStrCompareN(text, kNodePrefix, prefixLength) != 0) return TextToDevicePath(text, path);

  EFI_GUID provider = {};
  UINT8 index = 0;
  bool hasIndex = false;
  // Malformed text is reported as success with a null path, so callers must check both.
  if (!ParseNodeText(text + prefixLength, &provider, &index, &hasIndex)) return EFI_SUCCESS;
  *path = NewBootOptionNodePath(provider, hasIndex ? &index : nullptr);
  return *path == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

}  // namespace bootmanager
