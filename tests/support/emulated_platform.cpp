#include "tests/support/emulated_platform.h"

#include <gtest/gtest.h>

#include "core/bds_entry.h"
#include "emulator/devicepath/device_path_text.h"
#include "uefi/protocols/device_path_text.h"

namespace test_support {
namespace {

// The driver frees what the text protocols return with FreePool.
void* Pool(UINTN size) { return emulator::AllocatePool(size); }

}  // namespace

EmulatedPlatform::EmulatedPlatform() {
  emulator::SetDevicePathTextAllocator(Pool);
  bootmanager::mImageHandle = base_.NewHandle();
}

EmulatedPlatform::~EmulatedPlatform() {
  ReleaseDriverLists();
  // The handles the driver made for its HII package lists carry a device
  // path of pool memory, which lives as long as the handle.
  EFI_BOOT_SERVICES* bs = BootServices();
  for (EFI_HII_HANDLE list : hii_database_.Handles()) {
    EFI_HANDLE driver = hii_database_.Find(list)->driver_handle;
    VOID* path = nullptr;
    if (driver == nullptr || EFI_ERROR(bs->HandleProtocol(driver, &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) continue;
    if (!EFI_ERROR(bs->UninstallProtocolInterface(driver, &EFI_DEVICE_PATH_PROTOCOL_GUID, path))) bs->FreePool(path);
  }
  emulator::SetDevicePathTextAllocator(nullptr);
}

void EmulatedPlatform::InstallDevicePathText() {
  base_.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, emulator::DevicePathFromTextProtocol());
  base_.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, emulator::DevicePathToTextProtocol());
}

void EmulatedPlatform::InstallHii() {
  EXPECT_EQ(hii_database_.Install(), EFI_SUCCESS);
  EXPECT_EQ(hii_images_.Install(), EFI_SUCCESS);
}

void EmulatedPlatform::InstallKeyNames() { EXPECT_EQ(key_names_.Install(), EFI_SUCCESS); }

void EmulatedPlatform::InstallImagePackageDisplay() { EXPECT_EQ(image_display_.Install(), EFI_SUCCESS); }

void EmulatedPlatform::InstallAll() {
  InstallDevicePathText();
  InstallHii();
  InstallKeyNames();
  InstallImagePackageDisplay();
}

}  // namespace test_support
