/*
 * Turns the raw bytes of a UEFI global variable into text by choosing a formatter from the
 * variable's name. DecodeGlobalVariable first checks the vendor GUID, then tries the numbered
 * names, then the fixed ones, and hands the value to the matching helper. An empty string is the
 * shared signal for no readable form, so a helper with an empty but valid value must return
 * something else.
 */
#include "emulator/scenario/variable_text.h"

#include <cstdio>
#include <cstring>

#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/load_option_image.h"
#include "emulator/scenario/wide_text.h"

namespace emulator {
namespace {

// Output beyond 159 characters is cut off, so only text of bounded length goes through here; paths
// and descriptions are appended to strings directly.
std::string Format(const char* format, auto... args) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// "Boot" + four upper-case hex digits, and the like.
bool IsNumberedName(std::u16string_view name, std::u16string_view prefix) {
  // The length test comes first so that BootOrder fails at once, while BootNext has the right
  // length and fails on the N.
  if (name.size() != prefix.size() + 4 || name.substr(0, prefix.size()) != prefix) return false;
  for (char16_t c : name.substr(prefix.size()))
    if (!IsHexDigit(c)) return false;
  return true;
}

// Neither reader checks bounds, so callers must have compared the size first.
UINT16 U16(std::span<const UINT8> v, size_t at) { return static_cast<UINT16>(v[at] | v[at + 1] << 8); }
UINT32 U32(std::span<const UINT8> v, size_t at) { return U16(v, at) | UINT32{U16(v, at + 2)} << 16; }

std::string PathText(std::span<const UINT8> path) {
  auto text = DevicePathToText(path, false, true);
  return text ? Ucs2ToUtf8(*text) : "(malformed device path)";
}

std::string HexBytes(std::span<const UINT8> bytes) {
  std::string text;
  for (UINT8 b : bytes) text += Format(text.empty() ? "%02X" : " %02X", b);
  return text;
}

std::string LoadOptionAttributeText(UINT32 attributes) {
  std::string text = Format("0x%08X", attributes);
  std::string flags;
  auto flag = [&](UINT32 bit, const char* name) {
    if (attributes & bit) flags += (flags.empty() ? "" : " ") + std::string(name);
  };
  flag(LOAD_OPTION_ACTIVE, "ACTIVE");
  flag(LOAD_OPTION_FORCE_RECONNECT, "FORCE_RECONNECT");
  flag(LOAD_OPTION_HIDDEN, "HIDDEN");
  flag(LOAD_OPTION_CATEGORY_APP, "CATEGORY_APP");
  return flags.empty() ? text : text + " (" + flags + ")";
}

// The bytes 01 00 00 00 with the prefix Boot give Boot0001 Boot0000; an odd length cannot be a
// list of 16-bit numbers.
std::string OptionList(std::span<const UINT8> value, const char* prefix) {
  if (value.size() % 2 != 0) return "";
  std::string text;
  for (size_t i = 0; i < value.size(); i += 2)
    text += Format(i == 0 ? "%s%04X" : " %s%04X", prefix, U16(value, i));
  return text.empty() ? "(empty)" : text;
}

std::string KeyOptionText(std::span<const UINT8> value) {
  // EFI_KEY_OPTION: KeyData, BootOptionCrc, BootOption, then InputKeyCount keys.
  if (value.size() < 10) return "";
  const UINT32 key_data = U32(value, 0);
  // The top two bits hold the key count, 0 to 3: key data 0x40000000 means one key and needs at
  // least 14 bytes.
  const UINT32 count = key_data >> 30;
  if (value.size() < 10 + size_t{count} * 4) return "";
  std::string text = Format("boot option: Boot%04X (CRC32 0x%08X)\nkey data: 0x%08X", U16(value, 8),
                            U32(value, 4), key_data);
  for (UINT32 i = 0; i < count; ++i)
    text += Format("\nkey %u: scan 0x%04X char 0x%04X", i, U16(value, 10 + i * 4), U16(value, 12 + i * 4));
  const size_t rest = value.size() - 10 - size_t{count} * 4;
  if (rest != 0) text += Format("\n%zu more bytes", rest);
  return text;
}

// Reads up to the first zero byte or the end, so a missing terminator is accepted and bytes after
// one are ignored. An empty value gives a pair of quotes, not an empty string.
std::string AsciiText(std::span<const UINT8> value) {
  std::string text;
  for (UINT8 b : value) {
    if (b == 0) break;
    if (b < 0x20 || b >= 0x7F) return "";
    text.push_back(static_cast<char>(b));
  }
  return "\"" + text + "\"";
}

}  // namespace

std::string DescribeLoadOption(std::span<const UINT8> value) {
  auto fields = ParseLoadOptionImage(value);
  if (!fields) return "";
  std::string text = "attributes: " + LoadOptionAttributeText(fields->attributes);
  text += "\ndescription: \"" + Ucs2ToUtf8(fields->description) + "\"";
  auto paths = SplitDevicePathList(fields->file_path_list);
  if (!paths) {
    // One bad path list does not discard the option: its bytes are shown raw and the other fields
    // still print.
    text += "\ndevice path: (malformed list) " + HexBytes(fields->file_path_list);
  } else {
    for (const auto& path : *paths) text += "\ndevice path: " + PathText(path);
  }
  if (!fields->optional_data.empty()) text += "\noptional data: " + HexBytes(fields->optional_data);
  return text;
}

std::string DecodeGlobalVariable(const Variable& variable) {
  if (std::memcmp(&variable.guid, &EFI_GLOBAL_VARIABLE_GUID, sizeof(EFI_GUID)) != 0) return "";
  const std::u16string& name = variable.name;
  std::span<const UINT8> value(variable.data);
  if (IsNumberedName(name, u"Boot") || IsNumberedName(name, u"Driver") || IsNumberedName(name, u"SysPrep"))
    return DescribeLoadOption(value);
  if (IsNumberedName(name, u"Key")) return KeyOptionText(value);
  if (name == u"BootOrder" || name == u"BootOrderDefault" || name == u"ProtectedBootOptions")
    return OptionList(value, "Boot");
  if (name == u"DriverOrder") return OptionList(value, "Driver");
  // The size test keeps a longer value from being listed as several options.
  if ((name == u"BootNext" || name == u"BootCurrent") && value.size() == 2) return OptionList(value, "Boot");
  if (name == u"Timeout" && value.size() == 2) return Format("%u seconds", U16(value, 0));
  if (name == u"ConIn" || name == u"ConOut" || name == u"ErrOut" || name == u"ConInDev" ||
      name == u"ConOutDev" || name == u"ErrOutDev")
    return value.empty() ? "" : PathText(value);
  if (name == u"PlatformLang" || name == u"PlatformLangCodes" || name == u"Lang" || name == u"LangCodes")
    return AsciiText(value);
  return "";
}

}  // namespace emulator
