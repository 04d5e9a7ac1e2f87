/*
 * Registers a hand-built HII image package through the display protocol, reads the image size back
 * and draws from it, then looks at what the display recorded. A second test scripts a key name and
 * asks for it in both directions. The fakes are reached through the same protocol function
 * pointers a driver would call, and the assertions then read their records directly. The platform
 * is constructed first in both tests, ahead of the fakes.
 */
#include "emulator/hooks/image_package_display.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"
#include "emulator/hooks/key_name.h"

namespace emulator {
namespace {

// The length-prefixed form the display protocol is handed: one image of 2 x 1.
std::vector<UINT8> PrefixedImagePackage() {
  std::vector<UINT8> package(sizeof(EFI_HII_IMAGE_PACKAGE_HDR));
  // The size is two little-endian 16-bit values, 2 and 1, so 2 x 1 pixels of 3 bytes need the six
  // bytes 1 to 6 before the end block.
  const std::vector<UINT8> block = {IMAGE_PACKAGE_DISPLAY_BLOCK_BGR24, 2, 0, 1, 0, 1, 2, 3, 4, 5, 6, EFI_HII_IIBT_END};
  package.insert(package.end(), block.begin(), block.end());
  // The header can be filled in only now because it holds the total length: 12 header bytes plus
  // 12 block bytes give 24.
  SetHiiPackageHeader(package.data(), static_cast<UINT32>(package.size()), EFI_HII_PACKAGE_IMAGES);
  const UINT32 info = sizeof(EFI_HII_IMAGE_PACKAGE_HDR);
  // The image offset follows the 4-byte common package header, and points just past the whole
  // image header, where the block begins.
  std::memcpy(package.data() + 4, &info, 4);
  // The prefix counts its own four bytes too: 24 + 4 = 28.
  const UINT32 prefix = static_cast<UINT32>(package.size() + 4);
  std::vector<UINT8> prefixed(4);
  std::memcpy(prefixed.data(), &prefix, 4);
  prefixed.insert(prefixed.end(), package.begin(), package.end());
  return prefixed;
}

TEST(ImagePackageDisplay, RegistersTheLengthPrefixedPackageAndRecordsDraws) {
  Platform platform;
  HiiDatabase hii;
  HiiImages images(hii);
  ImagePackageDisplay display(hii, images);
  IMAGE_PACKAGE_DISPLAY_PROTOCOL* protocol = display.Protocol();
  std::vector<UINT8> package = PrefixedImagePackage();
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(protocol->RegisterPackage(protocol, package.data(), &handle), EFI_SUCCESS);
  EXPECT_EQ(display.Registered(), std::vector<EFI_HII_HANDLE>{handle});
  UINTN width = 0;
  UINTN height = 0;
  ASSERT_EQ(protocol->GetImageSize(protocol, handle, 1, &width, &height), EFI_SUCCESS);
  EXPECT_EQ(width, 2u);
  EXPECT_EQ(height, 1u);
  EXPECT_EQ(protocol->DrawImage(protocol, handle, 1, 9, 10, 400), EFI_SUCCESS);
  EXPECT_EQ(protocol->DrawImage(protocol, handle, 2, 9, 10, 400), EFI_NOT_FOUND);
  // The draw of the unknown image 2 is recorded as well, although it returned EFI_NOT_FOUND.
  ASSERT_EQ(display.Draws().size(), 2u);
  EXPECT_EQ(display.Draws()[0].mode, 9u);
  EXPECT_EQ(display.Draws()[0].y, 400u);

  // A prefix that disagrees with the package's own length is refused.
  std::vector<UINT8> wrong = PrefixedImagePackage();
  // The low byte goes from 28 to 29 while the inner header still says 24, so the two lengths no
  // longer agree.
  wrong[0] += 1;
  EXPECT_EQ(protocol->RegisterPackage(protocol, wrong.data(), &handle), EFI_INVALID_PARAMETER);
  display.FailRegistration(EFI_DEVICE_ERROR);
  EXPECT_EQ(protocol->RegisterPackage(protocol, package.data(), &handle), EFI_DEVICE_ERROR);
  // Neither the refused prefix nor the forced failure added a handle.
  EXPECT_EQ(display.Registered().size(), 1u);
}

TEST(KeyNameService, AnswersTheScriptedNamesBothWays) {
  Platform platform;
  KeyNameService names;
  EFI_KEY_DATA f2 = {};
  f2.Key.ScanCode = 0x0C;
  names.SetKey(u"F2", f2);
  EFI_KEY_DATA key = {};
  EXPECT_EQ(names.Protocol()->NameToKeyData(u"F2", 0, &key), EFI_SUCCESS);
  EXPECT_EQ(key.Key.ScanCode, 0x0C);
  // A nonzero value is put in first, so the zero seen after the failed lookup must have been
  // written by the call.
  key.Key.ScanCode = 0x55;
  EXPECT_EQ(names.Protocol()->NameToKeyData(u"F13", 0, &key), EFI_NOT_FOUND);
  EXPECT_EQ(key.Key.ScanCode, 0) << "unknown names give zeroed key data";
  EXPECT_EQ(names.NamesAsked(), (std::vector<std::u16string>{u"F2", u"F13"}));
  CHAR16* name = nullptr;
  ASSERT_EQ(names.Protocol()->KeyDataToName(&f2, 0, &name), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"F2");
  // The name comes back in a pool buffer that the caller owns and has to free.
  platform.BootServices()->FreePool(name);
}

}  // namespace
}  // namespace emulator
