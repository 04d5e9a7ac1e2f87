// A scriptable IMAGE_PACKAGE_DISPLAY_PROTOCOL over the HII database and image
// service: RegisterPackage checks the length-prefixed package, registers it
// as a package list of its own and hands out the HII handle; DrawImage puts
// the image on the first graphics output at (X, Y). Draws and registrations
// are recorded.
#pragma once

#include <vector>

#include "emulator/services/hii_database.h"
#include "emulator/services/hii_image.h"
#include "protocols/image_package_display.h"

namespace emulator {

class ImagePackageDisplay {
 public:
  struct Draw {
    EFI_HII_HANDLE handle;
    UINT16 image_id;
    UINTN mode;
    UINTN x;
    UINTN y;
  };

  ImagePackageDisplay(HiiDatabase& database, HiiImages& images);

  // Installs the protocol on a new handle of the current platform.
  EFI_STATUS Install();
  ImagePackageDisplay(const ImagePackageDisplay&) = delete;
  ImagePackageDisplay& operator=(const ImagePackageDisplay&) = delete;

  IMAGE_PACKAGE_DISPLAY_PROTOCOL* Protocol() { return &instance_.protocol; }

  // RegisterPackage answers `status` (and registers nothing) while it is an error.
  void FailRegistration(EFI_STATUS status) { registration_failure_ = status; }
  // The handles RegisterPackage gave, in order.
  const std::vector<EFI_HII_HANDLE>& Registered() const { return registered_; }
  const std::vector<Draw>& Draws() const { return draws_; }

 private:
  struct Instance {
    IMAGE_PACKAGE_DISPLAY_PROTOCOL protocol;
    ImagePackageDisplay* owner;
  };
  static ImagePackageDisplay* Owner(const IMAGE_PACKAGE_DISPLAY_PROTOCOL* protocol);
  static EFI_STATUS EFIAPI GetImageSize(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                        UINT16 ImageId, UINTN* Width, UINTN* Height);
  static EFI_STATUS EFIAPI RegisterPackage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, const VOID* Package,
                                           EFI_HII_HANDLE* Handle);
  static EFI_STATUS EFIAPI RemovePackage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle);
  static EFI_STATUS EFIAPI DrawImage(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle, UINT16 ImageId,
                                     UINTN Mode, UINTN X, UINTN Y);

  static EFI_STATUS DrawOnScreen(const HiiImage& image, UINTN x, UINTN y);

  Instance instance_{};
  HiiDatabase& database_;
  HiiImages& images_;
  EFI_STATUS registration_failure_ = EFI_SUCCESS;
  std::vector<EFI_HII_HANDLE> registered_;
  std::vector<Draw> draws_;
};

}  // namespace emulator
