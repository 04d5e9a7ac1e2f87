/*
 * Renders variables, writes and status codes as plain text. The small formatters each turn one
 * value into a string, and both the one-line write text and the full dump are put together from
 * them. The dump reads the store through its const interface and so changes neither variables nor
 * counters. A decoder, if given, adds its own lines below the bytes of each variable.
 */
#include "emulator/runtime/variable_dump.h"

#include <cstdio>

namespace emulator {
namespace {

// The result is cut at 127 characters, so this is for short pieces only; longer texts are joined
// from several calls.
std::string Format(const char* format, auto... args) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return buffer;
}

void AppendHex(std::string* out, const std::vector<UINT8>& data) {
  // Each pass writes one row of 16 bytes, and empty data writes no row. With 18 bytes the second
  // row starts at 0010, shows 2 bytes and fills 14 cells with three blanks each, the width of "
  // %02x", so that the ASCII column stays aligned.
  for (size_t line = 0; line < data.size(); line += 16) {
    *out += Format("  %04zx ", line);
    std::string ascii;
    for (size_t i = line; i < line + 16; ++i) {
      if (i == line + 8) *out += ' ';
      if (i < data.size()) {
        *out += Format(" %02x", data[i]);
        ascii += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
      } else {
        *out += "   ";
      }
    }
    *out += "  |" + ascii + "|\n";
  }
}

// Empty text adds nothing, and a newline at the end of the text does not produce an extra blank
// line.
void AppendIndented(std::string* out, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    *out += "    " + text.substr(start, end - start) + "\n";
    start = end + 1;
  }
}

}  // namespace

std::string GuidText(const EFI_GUID& g) {
  return Format("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

std::string AttributeText(UINT32 attributes) {
  struct Bit {
    UINT32 bit;
    const char* letters;
  };
  // The order here is the order in the text: 0x47 becomes "NV+BS+RT+AP".
  static constexpr Bit kBits[] = {
      {EFI_VARIABLE_NON_VOLATILE, "NV"},
      {EFI_VARIABLE_BOOTSERVICE_ACCESS, "BS"},
      {EFI_VARIABLE_RUNTIME_ACCESS, "RT"},
      {EFI_VARIABLE_HARDWARE_ERROR_RECORD, "HR"},
      {EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, "AW"},
      {EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, "AT"},
      {EFI_VARIABLE_APPEND_WRITE, "AP"},
      {EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS, "EA"},
  };
  std::string text;
  UINT32 rest = attributes;
  for (const Bit& b : kBits) {
    if (!(attributes & b.bit)) continue;
    text += (text.empty() ? "" : "+") + std::string(b.letters);
    // What is left in rest after the loop are the bits without letters, which are then shown as
    // one hex number.
    rest &= ~b.bit;
  }
  if (rest != 0) text += (text.empty() ? "" : "+") + Format("0x%X", rest);
  return text.empty() ? "-" : text;
}

std::string NameText(std::u16string_view name) {
  std::string text;
  // Works on single UTF-16 units, so a character outside the 16-bit range shows as two escapes,
  // one for each surrogate.
  for (char16_t c : name)
    text += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Format("\\u%04X", unsigned{c});
  return text;
}

std::string StatusText(EFI_STATUS status) {
  // Indexed by the error code without its top bit, so the order must not change: EFI_NOT_FOUND is
  // error 14 and entry 14.
  static constexpr const char* kErrors[] = {
      nullptr, "EFI_LOAD_ERROR", "EFI_INVALID_PARAMETER", "EFI_UNSUPPORTED", "EFI_BAD_BUFFER_SIZE",
      "EFI_BUFFER_TOO_SMALL", "EFI_NOT_READY", "EFI_DEVICE_ERROR", "EFI_WRITE_PROTECTED",
      "EFI_OUT_OF_RESOURCES", "EFI_VOLUME_CORRUPTED", "EFI_VOLUME_FULL", "EFI_NO_MEDIA",
      "EFI_MEDIA_CHANGED", "EFI_NOT_FOUND", "EFI_ACCESS_DENIED", "EFI_NO_RESPONSE", "EFI_NO_MAPPING",
      "EFI_TIMEOUT", "EFI_NOT_STARTED", "EFI_ALREADY_STARTED", "EFI_ABORTED", "EFI_ICMP_ERROR",
      "EFI_TFTP_ERROR", "EFI_PROTOCOL_ERROR", "EFI_INCOMPATIBLE_VERSION", "EFI_SECURITY_VIOLATION",
      "EFI_CRC_ERROR", "EFI_END_OF_MEDIA"};
  if (status == EFI_SUCCESS) return "EFI_SUCCESS";
  if (status == EFI_END_OF_FILE) return "EFI_END_OF_FILE";
  UINTN code = status & ~EFI_ERROR_BIT;
  // The error test keeps warnings, which lack the top bit, from being read as errors of the same
  // number. EFI_NOT_AVAILABLE_YET (0xA000000000000002) still has a high bit set after the mask, so
  // it fails the range test and shows in hex instead of as entry 2.
  if (EFI_ERROR(status) && code < std::size(kErrors) && kErrors[code]) return kErrors[code];
  return Format("0x%016llX", static_cast<unsigned long long>(status));
}

std::string WriteText(const VariableWrite& w) {
  return "SetVariable " + (w.name.empty() ? std::string("(no name)") : NameText(w.name)) + " " +
         GuidText(w.guid) + " " + AttributeText(w.attributes) + " " + std::to_string(w.data_size) +
         " bytes: " + StatusText(w.status);
}

std::string DumpVariableStore(const VariableStore& store, const VariableDecoder& decoder) {
  const VariableStoreLimits& limits = store.Limits();
  std::string out = std::to_string(store.Count()) + " variables; non-volatile " +
                    std::to_string(store.Used(true)) + " of " + std::to_string(limits.non_volatile_size) +
                    " bytes, volatile " + std::to_string(store.Used(false)) + " of " +
                    std::to_string(limits.volatile_size) + " bytes\n";
  for (const Variable* v : store.List()) {
    out += NameText(v->name) + "  " + GuidText(v->guid) + "  " + AttributeText(v->attributes) + "  " +
           std::to_string(v->data.size()) + " bytes\n";
    AppendHex(&out, v->data);
    if (decoder) AppendIndented(&out, decoder(*v));
  }
  return out;
}

}  // namespace emulator
