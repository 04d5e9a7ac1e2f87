#include <gtest/gtest.h>

#include <cstring>

#include "hotkeys/hotkey_packages.h"
#include "lib/pool_memory.h"
#include "tests/support/emulated_platform.h"

namespace bootmanager {
namespace {

UINT32 U32At(const UINT8* bytes) {
  UINT32 value = 0;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

UINT16 U16At(const UINT8* bytes) {
  UINT16 value = 0;
  std::memcpy(&value, bytes, sizeof(value));
  return value;
}

class HotkeyPackages : public ::testing::Test {
 protected:
  UINT32 Crc32(const void* bytes, UINTN size) {
    UINT32 crc = 0;
    EXPECT_EQ(platform.BootServices()->CalculateCrc32(const_cast<void*>(bytes), size, &crc), EFI_SUCCESS);
    return crc;
  }
  test_support::EmulatedPlatform platform;
};

TEST_F(HotkeyPackages, DrawnImagePackageIsByteForByteTheShippedOne) {
  auto* package = static_cast<UINT8*>(BuildHotkeyImagePackage());
  ASSERT_NE(package, nullptr);
  // The u32 prefix counts itself; the package header, then ImageInfoOffset
  // and PaletteInfoOffset.
  ASSERT_EQ(U32At(package), 10905u);
  EXPECT_EQ(HiiPackageLength(package + 4), 10901u);
  EXPECT_EQ(HiiPackageType(package + 4), EFI_HII_PACKAGE_IMAGES);
  EXPECT_EQ(U32At(package + 8), 12u);
  EXPECT_EQ(U32At(package + 12), 0u);

  struct Block {
    UINTN at;
    UINT16 width, height;
  };
  const Block blocks[] = {{16, 175, 14}, {16 + 5 + 175 * 14 * 3, 84, 14}};
  for (const Block& b : blocks) {
    EXPECT_EQ(package[b.at], 0x16);
    EXPECT_EQ(U16At(package + b.at + 1), b.width);
    EXPECT_EQ(U16At(package + b.at + 3), b.height);
  }
  EXPECT_EQ(package[10904], 0x00) << "end block";

  // Grey 192 ground, ink 32: the first text row is row 3, the Del prompt's
  // text starts at column 6, the wait notice's at column 0 (both start with
  // a P, whose top row is four dots).
  auto level = [&](const Block& b, UINTN x, UINTN y) {
    const UINT8* pixel = package + b.at + 5 + 3 * (y * b.width + x);
    EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2]);
    return pixel[0];
  };
  EXPECT_EQ(level(blocks[0], 0, 0), 192);
  EXPECT_EQ(level(blocks[0], 5, 3), 192);
  EXPECT_EQ(level(blocks[0], 6, 3), 32);
  EXPECT_EQ(level(blocks[0], 9, 3), 32);
  EXPECT_EQ(level(blocks[0], 10, 3), 192);
  EXPECT_EQ(level(blocks[1], 0, 3), 32);
  EXPECT_EQ(level(blocks[1], 83, 13), 192);

  // The whole package as it was carried before it was drawn at start-up.
  EXPECT_EQ(Crc32(package, 10905), 0x1EA158E0u);
  ReleasePool(package);
}

}  // namespace
}  // namespace bootmanager
