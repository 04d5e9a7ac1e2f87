/*
 * Builds image packages as raw bytes, registers them with the HII database and reads the images
 * back by id. HiiImages works on the database it is given, so lists go in through HiiDatabase and
 * images come out through the image protocol or Find. An image has no id stored with it: the id
 * follows from its place among the blocks, so each block in front of it has to be understood.
 */
#include "emulator/services/hii_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// Width and height are stored low byte first, followed by three bytes per pixel, all of the same
// level. A 3 by 2 image takes 5 + 18 = 23 bytes.
std::vector<UINT8> ImageBlock(UINT8 type, UINT16 width, UINT16 height, UINT8 level) {
  std::vector<UINT8> block = {type, static_cast<UINT8>(width), static_cast<UINT8>(width >> 8),
                              static_cast<UINT8>(height), static_cast<UINT8>(height >> 8)};
  block.resize(block.size() + 3u * width * height, level);
  return block;
}

// A package list of one image package holding `blocks`.
std::vector<UINT8> ImageList(const std::vector<std::vector<UINT8>>& blocks) {
  std::vector<UINT8> package(sizeof(EFI_HII_IMAGE_PACKAGE_HDR));
  for (const auto& b : blocks) package.insert(package.end(), b.begin(), b.end());
  package.push_back(EFI_HII_IIBT_END);
  SetHiiPackageHeader(package.data(), static_cast<UINT32>(package.size()), EFI_HII_PACKAGE_IMAGES);
  // The offset of the image blocks, counted from the start of the package: they follow directly
  // behind the header.
  const UINT32 info = sizeof(EFI_HII_IMAGE_PACKAGE_HDR);
  std::memcpy(package.data() + 4, &info, 4);
  std::vector<UINT8> list(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  list.insert(list.end(), package.begin(), package.end());
  list.resize(list.size() + 4);
  SetHiiPackageHeader(list.data() + list.size() - 4, 4, EFI_HII_PACKAGE_END);
  const UINT32 length = static_cast<UINT32>(list.size());
  // The list header starts with a GUID of 16 bytes, which stays zero here; the length comes behind
  // it.
  std::memcpy(list.data() + 16, &length, 4);
  return list;
}

TEST(HiiImages, GetImageDecodesTheBlocksInIdOrder) {
  Platform platform;
  HiiDatabase hii;
  HiiImages images(hii);
  // The first block is image 1. The skip block uses up ids 2 and 3, so the next image is 4, and
  // the duplicate block makes 5 out of image 1. The unknown type has no known length, so the block
  // behind it cannot be located.
  std::vector<UINT8> list = ImageList({ImageBlock(0x16, 3, 2, 0x40), {0x22, 2}, ImageBlock(0x14, 1, 1, 0x80),
                                       {0x20, 1, 0}, {0x99}, ImageBlock(0x16, 1, 1, 0xFF)});
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(hii.NewPackageList(reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), nullptr, &handle),
            EFI_SUCCESS);
  EFI_HII_IMAGE_PROTOCOL* protocol = images.Protocol();
  struct Case {
    EFI_IMAGE_ID id;
    EFI_STATUS status;
    UINT16 width;
    UINT8 level;
  };
  const Case cases[] = {
      {1, EFI_SUCCESS, 3, 0x40},    // the display protocol's block
      {2, EFI_NOT_FOUND, 0, 0},     // skipped
      {3, EFI_NOT_FOUND, 0, 0},     // skipped
      {4, EFI_SUCCESS, 1, 0x80},    // a UEFI 24-bit block
      {5, EFI_SUCCESS, 3, 0x40},    // a duplicate of image 1
      {6, EFI_NOT_FOUND, 0, 0},     // behind an unknown block type: not read
      {0, EFI_INVALID_PARAMETER, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EFI_IMAGE_INPUT image = {};
    // An ASSERT, so that the bitmap is not read when the status is not the expected one.
    ASSERT_EQ(protocol->GetImage(protocol, handle, c.id, &image), c.status);
    if (c.status != EFI_SUCCESS) continue;
    EXPECT_EQ(image.Width, c.width);
    const auto* pixels = reinterpret_cast<const UINT8*>(image.Bitmap);
    EXPECT_EQ(pixels[0], c.level);
    // The levels of the images found are not zero, so pixels copied without widening them to four
    // bytes would fail here.
    EXPECT_EQ(pixels[3], 0) << "blue, green, red and a reserved byte per pixel";
    // The bitmap is allocated for the caller, who has to give it back.
    platform.BootServices()->FreePool(image.Bitmap);
  }
  EFI_IMAGE_INPUT image = {};
  EXPECT_EQ(protocol->GetImage(protocol, reinterpret_cast<EFI_HII_HANDLE>(0x1234), 1, &image), EFI_NOT_FOUND);
}

TEST(HiiImages, ABlockRunningPastItsPackageEndsTheWalk) {
  Platform platform;
  HiiDatabase hii;
  HiiImages images(hii);
  std::vector<UINT8> block = ImageBlock(0x16, 4, 4, 1);
  // 4 by 4 pixels claim 48 bytes and 43 are left. Even with the end block's byte behind them the
  // package holds only 44, so the claim runs out of the package.
  block.resize(block.size() - 5);  // the pixels claimed do not all follow
  std::vector<UINT8> list = ImageList({ImageBlock(0x16, 1, 1, 7), block});
  EFI_HII_HANDLE handle = nullptr;
  // The list is accepted all the same: image blocks are checked when an image is looked for, not
  // at registration.
  ASSERT_EQ(hii.NewPackageList(reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), nullptr, &handle),
            EFI_SUCCESS);
  // Damage further on does not affect the images in front of it.
  EXPECT_TRUE(images.Find(handle, 1).has_value());
  EXPECT_FALSE(images.Find(handle, 2).has_value());
}

}  // namespace
}  // namespace emulator
