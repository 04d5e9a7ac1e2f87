/*
 * Pins the edges of the small string helpers: where a copy ends, how much widening writes, and
 * which characters count as hexadecimal digits.
 */
#include "lib/ascii_string.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bootmanager {
namespace {

TEST(AsciiStrCopy, ReturnsTheAddressPastTheTerminatorForAppending) {
  CHAR8 codes[32] = {};
  CHAR8* next = AsciiStrCopy(codes, "en-US");
  // Five characters and the terminator make 6, so copying again at next builds a list of
  // terminated strings back to back.
  EXPECT_EQ(next, codes + 6);
  next = AsciiStrCopy(next, "fr-FR");
  EXPECT_EQ(std::string(codes, 12), std::string("en-US\0fr-FR\0", 12));
  EXPECT_EQ(AsciiStrLength(codes), 5u);
  EXPECT_EQ(AsciiStrLength(""), 0u);
}

TEST(AsciiToWide, WidensAtMost255CharactersWithoutTerminator) {
  std::vector<CHAR16> wide(300, 0);
  AsciiToWide("\xE9t\xE9", wide.data());
  EXPECT_EQ(wide[0], 0xE9) << "bytes widen without sign extension";
  EXPECT_EQ(wide[2], 0xE9);
  // This zero is the buffer's own; the '#' buffer below shows that no terminator is written.
  EXPECT_EQ(wide[3], 0);

  const std::string longText(400, 'A');
  std::vector<CHAR16> sentinel(300, u'#');
  AsciiToWide(longText.c_str(), sentinel.data());
  EXPECT_EQ(sentinel[254], u'A');
  EXPECT_EQ(sentinel[255], u'#') << "no 256th character and no terminator";

  AsciiToWide(nullptr, wide.data());
  AsciiToWide("x", nullptr);
  EXPECT_EQ(wide[0], 0xE9);
}

TEST(HexCharValue, AcceptsOnlyHexadecimalDigits) {
  struct Case {
    CHAR16 ch;
    bool ok;
    UINT8 value;
  };
  // The refused characters sit just outside the accepted ranges. 0x0661 has the low byte of 'a',
  // so a check on a narrowed character would wrongly accept it.
  const Case kCases[] = {{u'0', true, 0},  {u'9', true, 9},  {u'A', true, 10}, {u'F', true, 15},
                         {u'a', true, 10}, {u'f', true, 15}, {u'G', false, 0}, {u'g', false, 0},
                         {u'/', false, 0}, {u':', false, 0}, {u'@', false, 0}, {0x0661, false, 0}};
  for (const Case& c : kCases) {
    // 0xEE is no digit's value, so it shows that a refusal leaves the output alone.
    UINT8 value = 0xEE;
    EXPECT_EQ(HexCharValue(&value, c.ch), c.ok) << static_cast<int>(c.ch);
    EXPECT_EQ(value, c.ok ? c.value : 0xEE) << static_cast<int>(c.ch);
  }
}

}  // namespace
}  // namespace bootmanager
