/*
 * Decodes images out of the image packages in the HII database, anew on each request and without a
 * cache. GetImage finds its HiiImages object from the protocol pointer, Find searches the list's
 * image packages in order, and ImagesOf turns one package into a map of images by id. The result
 * is widened to 32-bit pixels in pool memory that passes to the caller. The database is held by
 * reference and must outlive this object.
 */
#include "emulator/services/hii_image.h"

#include <cstring>
#include <map>
#include <span>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

constexpr uint8_t kImage24Bit = 0x14;
constexpr uint8_t kImage24BitTransparent = 0x15;
constexpr uint8_t kDisplayBgr24 = 0x16;
constexpr uint8_t kDuplicate = 0x20;
constexpr uint8_t kSkip2 = 0x21;
constexpr uint8_t kSkip1 = 0x22;

// Blocks carry no ids, so these are counted from the start of the block list. Images decoded
// before a bad block are kept.
std::map<EFI_IMAGE_ID, HiiImage> ImagesOf(std::span<const uint8_t> package) {
  std::map<EFI_IMAGE_ID, HiiImage> images;
  if (package.size() < sizeof(EFI_HII_IMAGE_PACKAGE_HDR)) return images;
  UINT32 info_offset = 0;
  std::memcpy(&info_offset, package.data() + 4, sizeof(info_offset));
  size_t at = info_offset;
  // The position is tested first, so an info offset beyond the package gives false instead of a
  // wrapped subtraction.
  auto fits = [&](size_t count) { return at <= package.size() && count <= package.size() - at; };
  // Wider than an image id, so a skip past 0xFFFF ends the loop instead of wrapping onto ids
  // already used.
  uint32_t id = 1;
  while (fits(1) && id <= 0xFFFF) {
    const uint8_t type = package[at++];
    if (type == EFI_HII_IIBT_END) break;
    if (type == kImage24Bit || type == kImage24BitTransparent || type == kDisplayBgr24) {
      if (!fits(4)) break;
      HiiImage image;
      std::memcpy(&image.width, package.data() + at, 2);
      std::memcpy(&image.height, package.data() + at + 2, 2);
      at += 4;
      // Three bytes a pixel without row padding: a 2 x 3 image takes 18 bytes.
      const size_t bytes = 3u * image.width * image.height;
      if (!fits(bytes)) break;
      image.bgr.assign(package.begin() + at, package.begin() + at + bytes);
      at += bytes;
      images[static_cast<EFI_IMAGE_ID>(id++)] = std::move(image);
    } else if (type == kDuplicate && fits(2)) {
      uint16_t original = 0;
      std::memcpy(&original, package.data() + at, 2);
      at += 2;
      auto found = images.find(original);
      // A duplicate of an unknown id yields no image but still uses up its own id, so later blocks
      // keep their numbers.
      if (found != images.end()) images[static_cast<EFI_IMAGE_ID>(id)] = found->second;
      ++id;
    } else if (type == kSkip2 && fits(2)) {
      uint16_t count = 0;
      std::memcpy(&count, package.data() + at, 2);
      at += 2;
      // Leaves a gap in the numbering: at id 3, a count of 5 makes the next image id 8.
      id += count;
    } else if (type == kSkip1 && fits(1)) {
      id += package[at++];
    } else {
      break;
    }
  }
  return images;
}

}  // namespace

HiiImages::HiiImages(HiiDatabase& database) : database_(database) {
  instance_.owner = this;
  instance_.protocol.GetImage = GetImage;
}

EFI_STATUS HiiImages::Install() {
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(&handle, &EFI_HII_IMAGE_PROTOCOL_GUID,
                                                                      EFI_NATIVE_INTERFACE, &instance_.protocol);
}

std::optional<HiiImage> HiiImages::Find(EFI_HII_HANDLE handle, EFI_IMAGE_ID id) const {
  const HiiPackageList* list = database_.Find(handle);
  if (list == nullptr) return std::nullopt;
  for (const HiiPackage& package : list->packages) {
    if (package.type != EFI_HII_PACKAGE_IMAGES) continue;
    auto images = ImagesOf(package.bytes);
    auto found = images.find(id);
    // The first image package that defines the id wins.
    if (found != images.end()) return found->second;
  }
  return std::nullopt;
}

EFI_STATUS EFIAPI HiiImages::GetImage(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                      EFI_IMAGE_ID ImageId, EFI_IMAGE_INPUT* Image) noexcept {
  if (This == nullptr || Image == nullptr || ImageId == 0) return EFI_INVALID_PARAMETER;
  // Valid because the protocol is the first member of Instance.
  HiiImages* owner = reinterpret_cast<const Instance*>(This)->owner;
  try {
    if (owner->database_.Find(PackageList) == nullptr) return EFI_NOT_FOUND;
    const std::optional<HiiImage> image = owner->Find(PackageList, ImageId);
    if (!image) return EFI_NOT_FOUND;
    const size_t pixels = static_cast<size_t>(image->width) * image->height;
    auto* bitmap = static_cast<uint8_t*>(AllocatePool(pixels * 4));
    // An image without pixels may come with a null bitmap, as nothing is written to it.
    if (bitmap == nullptr && pixels != 0) return EFI_OUT_OF_RESOURCES;
    for (size_t i = 0; i < pixels; ++i) {
      // Three colour bytes keep their order and the fourth, reserved one is cleared: 10 20 30
      // becomes 10 20 30 00.
      std::memcpy(bitmap + 4 * i, image->bgr.data() + 3 * i, 3);
      bitmap[4 * i + 3] = 0;
    }
    Image->Flags = 0;
    Image->Width = image->width;
    Image->Height = image->height;
    Image->Bitmap = reinterpret_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(bitmap);
    return EFI_SUCCESS;
  } catch (...) {
    // Exceptions from the containers must not leave a noexcept protocol function, so they become a
    // status.
    return EFI_OUT_OF_RESOURCES;
  }
}

}  // namespace emulator
