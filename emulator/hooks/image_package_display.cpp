/*
 * Bridges a display protocol to the HII database and image service. RegisterPackage wraps a single
 * image package in a complete package list, because the database takes lists, and returns the
 * handle it gets. GetImageSize and DrawImage later use that handle with an image id to find the
 * picture, and DrawImage passes it on to DrawOnScreen. The static entries reach the object through
 * Owner, and most turn C++ exceptions into EFI_OUT_OF_RESOURCES so that none reaches the
 * protocol's caller.
 */
#include "emulator/hooks/image_package_display.h"

#include <cstring>

#include "emulator/core/platform.h"
#include "uefi/protocols/graphics_output.h"

namespace emulator {

// Only references are kept, so the database and the image service must outlive this object.
ImagePackageDisplay::ImagePackageDisplay(HiiDatabase& database, HiiImages& images)
    : database_(database), images_(images) {
  instance_.owner = this;
  instance_.protocol.GetImageSize = GetImageSize;
  instance_.protocol.RegisterPackage = RegisterPackage;
  instance_.protocol.RemovePackage = RemovePackage;
  instance_.protocol.DrawImage = DrawImage;
}

EFI_STATUS ImagePackageDisplay::Install() {
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(
      &handle, &IMAGE_PACKAGE_DISPLAY_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &instance_.protocol);
}

ImagePackageDisplay* ImagePackageDisplay::Owner(const IMAGE_PACKAGE_DISPLAY_PROTOCOL* protocol) {
  if (protocol == nullptr) return nullptr;
  // The cast relies on protocol being the first member of Instance.
  return reinterpret_cast<const Instance*>(protocol)->owner;
}

EFI_STATUS EFIAPI ImagePackageDisplay::GetImageSize(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                    UINT16 ImageId, UINTN* Width, UINTN* Height) {
  ImagePackageDisplay* owner = Owner(This);
  if (owner == nullptr || Width == nullptr || Height == nullptr) return EFI_INVALID_PARAMETER;
  try {
    const auto image = owner->images_.Find(Handle, ImageId);
    // The outputs stay untouched when the image is not found.
    if (!image) return EFI_NOT_FOUND;
    *Width = image->width;
    *Height = image->height;
    return EFI_SUCCESS;
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

EFI_STATUS EFIAPI ImagePackageDisplay::RegisterPackage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, const VOID* Package,
                                                       EFI_HII_HANDLE* Handle) {
  ImagePackageDisplay* owner = Owner(This);
  if (owner == nullptr || Package == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  // The scripted failure comes after the argument check, so null arguments still answer
  // EFI_INVALID_PARAMETER.
  if (EFI_ERROR(owner->registration_failure_)) return owner->registration_failure_;
  // The prefix counts itself and must agree with the package's own length.
  UINT32 prefixed = 0;
  // Copied bytewise because the package need not be aligned for a UINT32.
  std::memcpy(&prefixed, Package, sizeof(prefixed));
  const auto* package = static_cast<const uint8_t*>(Package) + sizeof(prefixed);
  // The smallest valid value is 8: 4 bytes of prefix and 4 of package header. Testing this first
  // keeps the subtraction from wrapping and the header from being read for a shorter package. A
  // 100 byte package must carry the prefix 104.
  if (prefixed < 8 || HiiPackageLength(package) != prefixed - 4 || HiiPackageType(package) != EFI_HII_PACKAGE_IMAGES)
    return EFI_INVALID_PARAMETER;
  try {
    const size_t length = prefixed - 4;
    // Room for the list header, the package without its prefix, and an end package. For a 100 byte
    // package that is 20 + 100 + 4 = 124 bytes.
    std::vector<uint8_t> list(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + length + sizeof(EFI_HII_PACKAGE_HEADER));
    auto* header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data());
    header->PackageListGuid = IMAGE_PACKAGE_DISPLAY_PROTOCOL_GUID;
    header->PackageLength = static_cast<UINT32>(list.size());
    std::memcpy(list.data() + sizeof(EFI_HII_PACKAGE_LIST_HEADER), package, length);
    // The end package is a bare 4 byte header in the last bytes of the list, and it marks where
    // the packages stop.
    SetHiiPackageHeader(list.data() + list.size() - 4, 4, EFI_HII_PACKAGE_END);
    const EFI_STATUS status = owner->database_.NewPackageList(header, nullptr, Handle);
    if (!EFI_ERROR(status)) owner->registered_.push_back(*Handle);
    return status;
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

EFI_STATUS EFIAPI ImagePackageDisplay::RemovePackage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle) {
  ImagePackageDisplay* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  // The handle stays in registered_, which is a history of handles given out and not a list of
  // live ones.
  return owner->database_.RemovePackageList(Handle);
}

EFI_STATUS EFIAPI ImagePackageDisplay::DrawImage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                 UINT16 ImageId, UINTN Mode, UINTN X, UINTN Y) {
  ImagePackageDisplay* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  try {
    // Recorded before the lookup, so a draw of an unknown image is listed too. Mode is only
    // recorded and does not affect the drawing.
    owner->draws_.push_back({Handle, ImageId, Mode, X, Y});
    const std::optional<HiiImage> image = owner->images_.Find(Handle, ImageId);
    if (!image) return EFI_NOT_FOUND;
    return DrawOnScreen(*image, X, Y);
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

// The image goes to the first graphics output, as a display driver of a
// one-screen platform draws; without one there is nowhere to draw.
EFI_STATUS ImagePackageDisplay::DrawOnScreen(const HiiImage& image, UINTN x, UINTN y) {
  VOID* interface = nullptr;
  EFI_BOOT_SERVICES* services = Platform::Current().BootServices();
  // A missing screen counts as success, so the caller cannot tell it from a completed draw.
  if (EFI_ERROR(services->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &interface))) return EFI_SUCCESS;
  // The image holds three packed bytes per pixel, while Blt takes four. Pixel 2, for example,
  // comes from bytes 6, 7 and 8, with the reserved byte set to 0.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels(size_t{image.width} * image.height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {image.bgr[3 * i], image.bgr[3 * i + 1], image.bgr[3 * i + 2], 0};
  auto* gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
  // A delta of 0 tells Blt that the buffer's rows are exactly as wide as the rectangle, which
  // holds for this tightly packed copy.
  return gop->Blt(gop, pixels.data(), EfiBltBufferToVideo, 0, 0, x, y, image.width, image.height, 0);
}

}  // namespace emulator
