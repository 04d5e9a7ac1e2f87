#include "emulator/hooks/image_package_display.h"

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {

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
  return reinterpret_cast<const Instance*>(protocol)->owner;
}

EFI_STATUS EFIAPI ImagePackageDisplay::GetImageSize(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                    UINT16 ImageId, UINTN* Width, UINTN* Height) {
  ImagePackageDisplay* owner = Owner(This);
  if (owner == nullptr || Width == nullptr || Height == nullptr) return EFI_INVALID_PARAMETER;
  try {
    const auto image = owner->images_.Find(Handle, ImageId);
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
  if (EFI_ERROR(owner->registration_failure_)) return owner->registration_failure_;
  // The prefix counts itself and must agree with the package's own length.
  UINT32 prefixed = 0;
  std::memcpy(&prefixed, Package, sizeof(prefixed));
  const auto* package = static_cast<const uint8_t*>(Package) + sizeof(prefixed);
  if (prefixed < 8 || HiiPackageLength(package) != prefixed - 4 || HiiPackageType(package) != EFI_HII_PACKAGE_IMAGES)
    return EFI_INVALID_PARAMETER;
  try {
    const size_t length = prefixed - 4;
    std::vector<uint8_t> list(sizeof(EFI_HII_PACKAGE_LIST_HEADER) + length + sizeof(EFI_HII_PACKAGE_HEADER));
    auto* header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data());
    header->PackageListGuid = IMAGE_PACKAGE_DISPLAY_PROTOCOL_GUID;
    header->PackageLength = static_cast<UINT32>(list.size());
    std::memcpy(list.data() + sizeof(EFI_HII_PACKAGE_LIST_HEADER), package, length);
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
  return owner->database_.RemovePackageList(Handle);
}

EFI_STATUS EFIAPI ImagePackageDisplay::DrawImage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                 UINT16 ImageId, UINTN Mode, UINTN X, UINTN Y) {
  ImagePackageDisplay* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  try {
    owner->draws_.push_back({Handle, ImageId, Mode, X, Y});
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
  return owner->images_.Find(Handle, ImageId) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

}  // namespace emulator
