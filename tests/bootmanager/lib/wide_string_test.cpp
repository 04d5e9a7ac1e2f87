/*
 * Checks the CHAR16 string helpers with small literals whose results can be worked out by hand.
 * Sizes are in bytes and include the terminator, while the limit of WideStrCompareN is in units.
 * The bounded size function returns 0 when it finds no whole terminator within the given bytes.
 */
#include "lib/wide_string.h"

#include <gtest/gtest.h>

#include <string>

namespace bootmanager {
namespace {

TEST(WideStrTrim, RemovesLeadingAndTrailingCharactersOnly) {
  struct Case {
    const char16_t* in;
    CHAR16 ch;
    const char16_t* out;
  };
  const Case kCases[] = {
      {u"  a b  ", u' ', u"a b"}, {u"   ", u' ', u""},    {u"", u' ', u""},
      {u"xxabcx", u'x', u"abc"},  {u"abc", u' ', u"abc"}, {u" a", u' ', u"a"},
  };
  for (const Case& c : kCases) {
    // A writable copy, since the trim works in place and literals are constant.
    std::u16string s = c.in;
    WideStrTrim(s.data(), c.ch);
    // Reads through c_str() to stop at the new terminator; the string object still has its old
    // length.
    EXPECT_EQ(std::u16string(s.c_str()), c.out) << "trimming \"" << std::string(c.in, c.in + s.size()) << '"';
  }
}

TEST(WideStrFind, FindsTheFirstOccurrence) {
  const CHAR16* haystack = u"abcabc";
  const CHAR16* ab = u"ab";
  EXPECT_EQ(WideStrFind(ab, u"b"), ab + 1);
  EXPECT_EQ(WideStrFind(ab, u""), ab) << "an empty needle matches at the start";
  EXPECT_EQ(WideStrFind(haystack, u"ca"), haystack + 2);
  EXPECT_EQ(WideStrFind(haystack, u"cb"), nullptr);
  EXPECT_EQ(WideStrFind(haystack, u"abcabcd"), nullptr) << "a needle longer than what is left";
  const CHAR16* empty = u"";
  EXPECT_EQ(WideStrFind(empty, u""), empty);
  EXPECT_EQ(WideStrFind(empty, u"a"), nullptr);
}

TEST(WideStrCompare, GivesTheDifferenceOfTheFirstDifferingUnits) {
  EXPECT_EQ(WideStrCompare(u"Boot0001", u"Boot0001"), 0);
  // '1' - '3' is -2: the sign gives the order and the value is the distance between the units.
  EXPECT_EQ(WideStrCompare(u"Boot0001", u"Boot0003"), -2);
  // The shorter string ends first, so its terminator is compared with '0': 0 - 48 = -48.
  EXPECT_EQ(WideStrCompare(u"Boot", u"Boot0"), -static_cast<INTN>(u'0'));
  EXPECT_EQ(WideStrCompareN(u"Boot0001", u"Boot9999", 4), 0) << "n units matched";
  EXPECT_EQ(WideStrCompareN(u"Bo", u"Boot", 4), -static_cast<INTN>(u'o'));
  EXPECT_EQ(WideStrCompareN(u"ab", u"ab", 10), 0) << "equal strings end before n";
}

TEST(WideStrSize, CountsBytesWithTheTerminator) {
  EXPECT_EQ(WideStrSize(u""), 2u);
  // Seven characters and the terminator are 8 units of 2 bytes each.
  EXPECT_EQ(WideStrSize(u"Timeout"), 16u);
  CHAR16 copy[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(WideStrCopy(copy, u"abc"), copy);
  EXPECT_EQ(std::u16string(copy), u"abc");
  // The copy fills elements 0 to 3, terminator included, and must leave the rest of the buffer
  // alone.
  EXPECT_EQ(copy[4], u'x');
}

TEST(WideStrSizeBounded, FindsTheTerminatorOnlyInsideTheBuffer) {
  // Byte-wise, so that the terminator can sit at an odd address too.
  const UINT8 bytes[] = {0xFF, 'a', 0, 'b', 0, 0, 0, 'c', 0};
  const auto* odd = reinterpret_cast<const CHAR16*>(bytes + 1);
  // The units are 'a', 'b' and the terminator, so exactly 6 bytes are needed.
  EXPECT_EQ(WideStrSizeBounded(odd, 6), 6u);
  EXPECT_EQ(WideStrSizeBounded(odd, 5), 0u) << "the terminator's second byte lies outside";
  EXPECT_EQ(WideStrSizeBounded(odd, 0), 0u);
  EXPECT_EQ(WideStrSizeBounded(nullptr, 10), 0u);
}

}  // namespace
}  // namespace bootmanager
