// EFI_HII_IMAGE_PROTOCOL of the HII database: GetImage of the image packages
// registered there (NewImage, SetImage, DrawImage and DrawImageId answer
// EFI_UNSUPPORTED).
//
// Image blocks read: the UEFI 24-bit blocks (0x14, 0x15 transparent), the
// image package display protocol's block 0x16 (the same layout: u16 width,
// u16 height, then blue, green, red bytes row by row from the top), SKIP1,
// SKIP2, DUPLICATE and END. Ids start at 1. Any other block type, or a block
// running past its package, ends the walk.
//
//   emulator::HiiImages images(hii);   // after the Platform and the database
//   images.Install();
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/services/hii_database.h"
#include "uefi/protocols/hii_image.h"

namespace emulator {

// A decoded image: width x height pixels of blue, green, red.
struct HiiImage {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> bgr;
};

class HiiImages {
 public:
  explicit HiiImages(HiiDatabase& database);
  HiiImages(const HiiImages&) = delete;
  HiiImages& operator=(const HiiImages&) = delete;

  // Installs the protocol on a new handle of the current platform.
  EFI_STATUS Install();
  EFI_HII_IMAGE_PROTOCOL* Protocol() { return &instance_.protocol; }

  // The image `id` of the list's image packages; nullopt when there is none.
  std::optional<HiiImage> Find(EFI_HII_HANDLE list, EFI_IMAGE_ID id) const;

 private:
  struct Instance {
    EFI_HII_IMAGE_PROTOCOL protocol;
    HiiImages* owner;
  };
  static EFI_STATUS EFIAPI GetImage(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                    EFI_IMAGE_ID ImageId, EFI_IMAGE_INPUT* Image) noexcept;

  Instance instance_{};
  HiiDatabase& database_;
};

}  // namespace emulator
