// The formatter with the format string, the buffer size and every argument
// taken from the input. The directives are scanned first, as the formatter
// parses them, so that each argument slot gets a value of the kind its
// directive reads: a number, or a pointer to a string, GUID or time built
// from the input in a buffer of exactly its size (or null).
//
// Input: | buffer chars (1) | format chars (1) | format (2 each) | argument bytes... |
#include <memory>
#include <vector>

#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "lib/format_string.h"

namespace {

enum class Slot { Number, WideString, AsciiString, Guid, Time };

// More than the longest format can consume: every slot takes at least one
// character of it.
constexpr size_t kMaxFormatChars = 48;
constexpr size_t kSlots = kMaxFormatChars + 1;

std::vector<Slot> ScanSlots(const std::vector<char16_t>& format) {
  std::vector<Slot> slots;
  for (size_t i = 0; i < format.size() && format[i] != 0; ++i) {
    if (format[i] != u'%') continue;
    for (++i; i < format.size(); ++i) {
      const char16_t ch = format[i];
      if (ch == u'*') {
        slots.push_back(Slot::Number);
      } else if (!(ch == u'-' || ch == u'+' || ch == u' ' || ch == u',' || ch == u'l' || ch == u'L' ||
                   (ch >= u'0' && ch <= u'9'))) {
        break;
      }
    }
    if (i >= format.size() || format[i] == 0) break;
    switch (format[i]) {
      case u'd':
      case u'x':
      case u'X':
      case u'c':
      case u'r':
        slots.push_back(Slot::Number);
        break;
      case u's':
      case u'S':
        slots.push_back(Slot::WideString);
        break;
      case u'a':
        slots.push_back(Slot::AsciiString);
        break;
      case u'g':
        slots.push_back(Slot::Guid);
        break;
      case u't':
        slots.push_back(Slot::Time);
        break;
      default:
        break;
    }
  }
  return slots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const size_t bufferChars = input.TakeByte();
  const size_t formatChars = input.TakeByte() % (kMaxFormatChars + 1);
  std::vector<char16_t> format;
  for (size_t i = 0; i < formatChars; ++i) format.push_back(static_cast<char16_t>(input.TakeU16()));
  format.push_back(0);

  std::vector<std::unique_ptr<uint8_t[]>> buffers;  // the pointed-to arguments
  UINT64 args[kSlots] = {};
  const std::vector<Slot> slots = ScanSlots(format);
  for (size_t i = 0; i < slots.size() && i < kSlots; ++i) {
    if (slots[i] == Slot::Number) {
      args[i] = input.TakeU64();
      continue;
    }
    const uint8_t length = input.TakeByte();
    if (length == 0xFF) continue;  // a null pointer
    size_t bytes = 0;
    switch (slots[i]) {
      case Slot::WideString:
        bytes = 2 * (length % 32 + 1);
        break;
      case Slot::AsciiString:
        bytes = length % 32 + 1;
        break;
      case Slot::Guid:
        bytes = sizeof(EFI_GUID);
        break;
      case Slot::Time:
        bytes = sizeof(EFI_TIME);
        break;
      case Slot::Number:
        break;
    }
    auto buffer = std::make_unique<uint8_t[]>(bytes);
    const std::vector<uint8_t> content = input.TakeBytes(bytes);
    std::copy(content.begin(), content.end(), buffer.get());
    // Strings end at their buffer's end.
    if (slots[i] == Slot::WideString) buffer[bytes - 1] = buffer[bytes - 2] = 0;
    if (slots[i] == Slot::AsciiString) buffer[bytes - 1] = 0;
    args[i] = reinterpret_cast<UINT64>(buffer.get());
    buffers.push_back(std::move(buffer));
  }

  // An exact-size heap buffer, so that a write past bufferChars is caught.
  std::vector<CHAR16> out(bufferChars == 0 ? 1 : bufferChars);
  const UINTN bufferSize = bufferChars * sizeof(CHAR16);
  const UINTN written = bootmanager::PrintToBuffer(
      out.data(), bufferSize, format.data(), args[0], args[1], args[2], args[3], args[4], args[5], args[6],
      args[7], args[8], args[9], args[10], args[11], args[12], args[13], args[14], args[15], args[16],
      args[17], args[18], args[19], args[20], args[21], args[22], args[23], args[24], args[25], args[26],
      args[27], args[28], args[29], args[30], args[31], args[32], args[33], args[34], args[35], args[36],
      args[37], args[38], args[39], args[40], args[41], args[42], args[43], args[44], args[45], args[46],
      args[47], args[48]);
  if (written > bufferChars || (written != 0 && out[written - 1] != 0)) __builtin_trap();
  platform.EndInput();
  return 0;
}
