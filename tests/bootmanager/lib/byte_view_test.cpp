/*
 * Checks that a view over raw bytes refuses ranges outside them, with false or with an empty view.
 */
#include "lib/byte_view.h"

#include <gtest/gtest.h>

namespace bootmanager {
namespace {

TEST(ByteView, ReadsOnlyWhatFitsWithoutWrappingAround) {
  const UINT8 bytes[] = {0x34, 0x12, 0x78, 0x56};
  const ByteView view(bytes, sizeof(bytes));
  UINT16 value = 0;
  EXPECT_TRUE(view.Read(2, &value));
  // The bytes 0x78, 0x56 at offset 2 are read in little-endian order.
  EXPECT_EQ(value, 0x5678);
  UINT32 word = 0xDEADBEEF;
  // Four bytes from offset 1 would end at 5, one past the buffer.
  EXPECT_FALSE(view.Read(1, &word));
  EXPECT_EQ(word, 0xDEADBEEFu) << "a failed read leaves the value alone";
  // offset + size would wrap to a small number; it must not count as fitting.
  EXPECT_FALSE(view.Fits(~UINTN{0}, 2));
  EXPECT_FALSE(view.Fits(2, ~UINTN{0}));
  EXPECT_TRUE(view.Fits(4, 0));
}

TEST(ByteView, SubViewsAreEmptyWhenTheyDoNotFit) {
  const UINT8 bytes[8] = {};
  const ByteView view(bytes, sizeof(bytes));
  EXPECT_EQ(view.Sub(2, 6).Size(), 6u);
  EXPECT_EQ(view.Sub(2, 6).Data(), bytes + 2);
  EXPECT_TRUE(view.Sub(3, 6).Empty());
  // Offset 8 is the end and leaves nothing; offset 9 lies past it and gives an empty view too.
  EXPECT_EQ(view.From(8).Size(), 0u);
  EXPECT_TRUE(view.From(9).Empty());
  EXPECT_TRUE(ByteView(nullptr, 100).Empty()) << "a null pointer holds no bytes";
}

}  // namespace
}  // namespace bootmanager
