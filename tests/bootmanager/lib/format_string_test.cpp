/*
 * Checks the formatter for 16-bit text and its two helpers for status codes and GUIDs, mostly
 * through tables of cases. One table runs the directives in a buffer with ample room, another runs
 * the formatter in buffers that are too small or just large enough. Buffer sizes are given in
 * bytes while results count characters. PrintToBuffer includes the terminator in its count;
 * FormatStatus and FormatGuid leave it out.
 */
#include "lib/format_string.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "uefi/runtime_services.h"

namespace bootmanager {
namespace {

// Formats into a roomy buffer and gives the text back.
template <typename... Arguments>
std::u16string Print(const CHAR16* format, Arguments... arguments) {
  CHAR16 buffer[200];
  // The size passed is 400 bytes for 200 characters. The count is checked here, so each case
  // printed this way tests it along with its text.
  const UINTN written = PrintToBuffer(buffer, sizeof(buffer), format, arguments...);
  std::u16string text(buffer);
  EXPECT_EQ(written, text.size() + 1) << "the count includes the terminator";
  return text;
}

// Cuts each character to one byte so that a failed comparison prints readable text. This loses
// nothing for the expected texts, which are all ASCII.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

struct Case {
  const char* what;
  // A callable instead of stored arguments, because each case passes its own number and types of
  // arguments.
  std::function<std::u16string()> print;
  const char16_t* expected;
};

TEST(FormatString, Directives) {
  // Static, like the time below, so that lambdas without captures can take its address.
  static const EFI_GUID kGlobal = EFI_GLOBAL_VARIABLE_GUID;
  // The fields run from year, month and day to hour, minute and second. The expected text
  // "03/07/2024  09:05" leaves out the 59 seconds.
  static const EFI_TIME kTime = {2024, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0};
  // For numbers the width is a maximum as well as a minimum: %04x of 0x12345 keeps 2345, and %2d
  // of -123 keeps 23, losing even the sign. Zero padding applies only to values that are not
  // negative, so %05d of -42 pads with blanks. The minus flag switches padding off for numbers,
  // while strings pad on the right with or without it. A character argument is cut to 16 bits, so
  // 0x10000 + 'K' prints K.
  const Case kCases[] = {
      {"Boot%04x pads to four digits", [] { return Print(u"Boot%04x", 0x1A); }, u"Boot001A"},
      {"Boot%04x cuts to four digits", [] { return Print(u"Boot%04x", 0x12345); }, u"Boot2345"},
      {"x prints upper case", [] { return Print(u"%x", 0xabcdefu); }, u"ABCDEF"},
      {"x reads 32 bits", [] { return Print(u"%x %x", 0xFFFFFFFFu, 7u); }, u"FFFFFFFF 7"},
      {"lx reads 64 bits", [] { return Print(u"%lx", 0x123456789ABCULL); }, u"123456789ABC"},
      {"X is 16 zero-padded digits", [] { return Print(u"%X", 0x1Fu); }, u"000000000000001F"},
      {"02x of 0x1234 keeps the low digits", [] { return Print(u"%02x", 0x1234); }, u"34"},
      {"d of -5", [] { return Print(u"%d", -5); }, u"-5"},
      {"5d of -42 pads with blanks", [] { return Print(u"%5d", -42); }, u"  -42"},
      {"05d of -42 pads with blanks too", [] { return Print(u"%05d", -42); }, u"  -42"},
      {"05d of 42 pads with zeros", [] { return Print(u"%05d", 42); }, u"00042"},
      {"2d of -123 cuts the sign and high digits", [] { return Print(u"%2d", -123); }, u"23"},
      {",d separates thousands", [] { return Print(u"%,d", 1234567); }, u"1,234,567"},
      {",d of three digits has no comma", [] { return Print(u"%,d", -999); }, u"-999"},
      {"ld of the most negative value", [] { return Print(u"%ld", INT64_MIN); }, u"-9223372036854775808"},
      {"- flag: no padding", [] { return Print(u"[%-5d]", 42); }, u"[42]"},
      {"+ and blank flags are accepted", [] { return Print(u"%+ d", 7); }, u"7"},
      {"width from an argument", [] { return Print(u"%0*d", 4, 7); }, u"0007"},
      {"widths above 29 count as 29", [] { return Print(u"%040d", 1); }, u"00000000000000000000000000001"},
      {"0 flag after the width is a digit", [] { return Print(u"%10d", 1); }, u"         1"},
      {"64-bit flag after the width", [] { return Print(u"%016lx", 0xABCULL); }, u"0000000000000ABC"},
      {"s of a null pointer", [] { return Print(u"%s", static_cast<const CHAR16*>(nullptr)); },
       u"<null string>"},
      {"s pads on the right", [] { return Print(u"[%5s]", u"ab"); }, u"[ab   ]"},
      {"s pads on the right with -", [] { return Print(u"[%-5s]", u"ab"); }, u"[ab   ]"},
      {"S is s", [] { return Print(u"%S", u"x"); }, u"x"},
      {"a widens ASCII", [] { return Print(u"%a!", "en-US"); }, u"en-US!"},
      {"a of a null pointer", [] { return Print(u"%a", static_cast<const CHAR8*>(nullptr)); },
       u"<null string>"},
      {"c prints a character", [] { return Print(u"%c%c", u'O', 0x10000 + u'K'); }, u"OK"},
      {"g prints a GUID", [] { return Print(u"{%g}", &kGlobal); }, u"{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}"},
      {"g of null prints nothing", [] { return Print(u"[%g]", static_cast<const EFI_GUID*>(nullptr)); },
       u"[]"},
      {"t prints a date and time", [] { return Print(u"%t", &kTime); }, u"03/07/2024  09:05"},
      {"r prints a status text", [] { return Print(u"(%r)", EFI_NOT_FOUND); }, u"(Not Found)"},
      {"%% and unknown directives", [] { return Print(u"100%% %q"); }, u"100% q"},
      {"a format ending in a directive's flags", [] { return Print(u"abc%05"); }, u"abc"},
      {"line feed becomes carriage return and line feed", [] { return Print(u"a\nb"); }, u"a\r\nb"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Narrow(c.print()), Narrow(c.expected)) << c.what;
}

TEST(FormatString, NeverWritesPastTheBuffer) {
  static const EFI_GUID kGlobal = EFI_GLOBAL_VARIABLE_GUID;
  using Printer = std::function<UINTN(CHAR16*, UINTN)>;
  struct SizeCase {
    const char* what;
    // In bytes, whereas the written count below is in characters and includes the terminator.
    UINTN bufferSize;
    Printer print;
    const char16_t* expected;
    UINTN written;
  };
  // Eight bytes are four characters: three of text and the terminator. Nine bytes give the same,
  // as the odd byte is unused. A line feed normally becomes two characters; after "ab" in 8 bytes
  // only one fits, so the line feed goes in without its carriage return, while 10 bytes hold both.
  // Text from nested directives and padding obeys the same limit.
  const SizeCase kCases[] = {
      {"8 bytes hold three characters", 8, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"abcdef"); },
       u"abc", 4},
      {"an odd size rounds down", 9, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"abcdef"); },
       u"abc", 4},
      {"an empty format", 8, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u""); }, u"", 1},
      {"a line feed with room for one character is written alone", 8,
       [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"ab\n"); }, u"ab\n", 4},
      {"a line feed with room for two", 10, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"ab\n"); },
       u"ab\r\n", 5},
      {"a nested GUID is cut", 12, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"%g", &kGlobal); },
       u"8BE4D", 6},
      {"a nested status text is cut", 10,
       [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"%r", EFI_NOT_FOUND); }, u"Not ", 5},
      {"padding is cut", 8, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"%10s", u"x"); }, u"x  ", 4},
      {"a number is cut", 6, [](CHAR16* b, UINTN n) { return PrintToBuffer(b, n, u"%X", 0xABCu); }, u"00", 3},
  };
  for (const SizeCase& c : kCases) {
    CHAR16 buffer[32];
    // Fills the whole buffer with a marker. It has 32 characters and the largest case uses 6, so
    // an overrun lands inside the array, where it can be seen.
    for (CHAR16& ch : buffer) ch = u'#';
    const UINTN written = c.print(buffer, c.bufferSize);
    EXPECT_EQ(Narrow(buffer), Narrow(c.expected)) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    // Half the byte size is the index of the first character that must stay untouched: 4 for both
    // 8 and 9 bytes.
    EXPECT_EQ(buffer[c.bufferSize / 2], u'#') << c.what << ": written past the buffer";
  }
  // One byte cannot hold a 2-byte character, so nothing is written and the count is 0. With two
  // bytes the terminator alone fits and the count is 1.
  CHAR16 one[1] = {u'#'};
  EXPECT_EQ(PrintToBuffer(one, 1, u"abc"), 0u) << "no room even for the terminator";
  EXPECT_EQ(one[0], u'#');
  EXPECT_EQ(PrintToBuffer(one, 2, u"abc"), 1u);
  EXPECT_EQ(one[0], 0);
}

TEST(FormatStatus, TextsAndNumbers) {
  struct StatusCase {
    EFI_STATUS status;
    const char16_t* text;
  };
  // A status without a text of its own is printed as 16 hexadecimal digits, without the error bit.
  // Only the low 32 bits count: 0x8000000123456789 gives 23456789 after eight zeros. An error code
  // of 0 is still not "Success", as the error bit sets it apart.
  const StatusCase kCases[] = {
      {EFI_SUCCESS, u"Success"},
      {EFI_LOAD_ERROR, u"Load Error"},
      {EFI_NOT_FOUND, u"Not Found"},
      {EFI_PROTOCOL_ERROR, u"Protocol Error"},
      {EFI_WARN_UNKNOWN_GLYPH, u"Warning Unknown Glyph"},
      {EFI_WARN_BUFFER_TOO_SMALL, u"Warning Buffer Too Small"},
      {EFI_INCOMPATIBLE_VERSION, u"0000000000000019"},
      {EncodeError(0x20), u"0000000000000020"},
      {5, u"0000000000000005"},
      {EncodeError(0), u"0000000000000000"},
      {0x8000000123456789ULL, u"0000000023456789"},
  };
  for (const StatusCase& c : kCases) {
    CHAR16 buffer[40];
    const UINTN written = FormatStatus(c.status, buffer, sizeof(buffer));
    EXPECT_EQ(Narrow(buffer), Narrow(c.text)) << std::hex << c.status;
    EXPECT_EQ(written, std::u16string(c.text).size()) << "without the terminator";
  }
}

TEST(FormatGuid, RegistryFormWithUpperCaseDigits) {
  const EFI_GUID guid = {0x0A09A2AE, 0xDEDF, 0x4E21, {0x8B, 0x3A, 0x5E, 0x47, 0x18, 0x56, 0xA3, 0x54}};
  // 32 digits and 4 hyphens make 36 characters, and the terminator makes 37.
  CHAR16 buffer[37];
  EXPECT_EQ(FormatGuid(&guid, buffer, sizeof(buffer)), 36u);
  EXPECT_EQ(Narrow(buffer), "0A09A2AE-DEDF-4E21-8B3A-5E471856A354");
  // A short buffer holds the start of the form and its terminator.
  EXPECT_EQ(FormatGuid(&guid, buffer, 10 * sizeof(CHAR16)), 9u);
  // Ten characters of room leave nine for text: the first eight digits and a hyphen.
  EXPECT_EQ(Narrow(buffer), "0A09A2AE-");
  EXPECT_EQ(FormatGuid(&guid, buffer, 1), 0u) << "no room for the terminator";
}

}  // namespace
}  // namespace bootmanager
