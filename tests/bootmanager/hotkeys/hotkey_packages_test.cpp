#include "hotkeys/hotkey_packages.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST_F(HotkeyPackages, BuiltStringPackageListIsByteForByteTheShippedOne) {
  auto* list = reinterpret_cast<UINT8*>(BuildHotkeyStringPackageList());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::memcmp(list, &HOTKEY_STRING_PACKAGE_LIST_GUID, sizeof(EFI_GUID)), 0);
  ASSERT_EQ(U32At(list + 16), 5672u);

  // One string package per language, in order, then the end package.
  struct Package {
    const char* language;
    UINT32 length;
  };
  const Package packages[] = {{"en-US", 1233}, {"fr-FR", 1269}, {"ja-JP", 891}, {"ko-KR", 807},
                              {"zh-CHT", 689}, {"zh-CHS", 689}, {"ru-RU", 70}};
  UINTN at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  const UINT8* chinese = nullptr;
  for (const Package& p : packages) {
    SCOPED_TRACE(p.language);
    const UINT8* package = list + at;
    EXPECT_EQ(HiiPackageType(package), EFI_HII_PACKAGE_STRINGS);
    ASSERT_EQ(HiiPackageLength(package), p.length);
    const UINT32 headerSize = static_cast<UINT32>(46 + std::strlen(p.language) + 1);
    EXPECT_EQ(U32At(package + 4), headerSize);  // HdrSize
    EXPECT_EQ(U32At(package + 8), headerSize);  // StringInfoOffset
    EXPECT_EQ(U16At(package + 44), 1);          // LanguageName
    EXPECT_STREQ(reinterpret_cast<const char*>(package + 46), p.language);
    EXPECT_EQ(package[p.length - 1], EFI_HII_SIBT_END);
    if (std::strcmp(p.language, "zh-CHT") == 0) chinese = package + headerSize;
    at += p.length;
  }
  EXPECT_EQ(HiiPackageLength(list + at), 4u);
  EXPECT_EQ(HiiPackageType(list + at), EFI_HII_PACKAGE_END);

  // "zh-CHT" skips ids 8-9 and 26-40: the blocks around its first gap.
  std::u16string texts[7];
  for (std::u16string& text : texts) {
    ASSERT_EQ(*chinese++, EFI_HII_SIBT_STRING_UCS2);
    for (UINT16 unit; (unit = U16At(chinese)) != 0; chinese += 2) text += static_cast<char16_t>(unit);
    chinese += 2;
  }
  EXPECT_EQ(texts[0], u"繁體中文");
  EXPECT_EQ(texts[6], u"顯示診斷畫面");
  EXPECT_EQ(chinese[0], EFI_HII_SIBT_SKIP2);
  EXPECT_EQ(U16At(chinese + 1), 2);

  // The whole list as it was built from the packages carried before they
  // were built at start-up.
  EXPECT_EQ(Crc32(list, 5672), 0x85C54A57u);
  ReleasePool(list);
}

TEST_F(HotkeyPackages, StringPackageListOutOfPoolIsNullAndLeavesNothing) {
  // The packages, then the list built from them.
  for (UINT64 n : {1, 2}) {
    SCOPED_TRACE(n);
    platform.FailNthAllocation(n);
    EXPECT_EQ(BuildHotkeyStringPackageList(), nullptr);
    EXPECT_EQ(platform.LivePoolBuffers(), 0u);
  }
}

}  // namespace
}  // namespace bootmanager
