// The platform of the connection and boot tests: TestPlatform, the
// platform's device-path text services, and a DeviceTree of devices.
#pragma once

#include "core/bds_entry.h"
#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "tests/bootmanager/boot/device_tree.h"
#include "tests/support/test_platform.h"
#include "uefi/protocols/device_path_text.h"

namespace boot_test {

struct BootFixture {
  BootFixture() {
    emulator::SetDevicePathTextAllocator(emulator::AllocatePool);
    platform.InstallProtocol(EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID, emulator::DevicePathFromTextProtocol());
    platform.InstallProtocol(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID, emulator::DevicePathToTextProtocol());
    bootmanager::mImageHandle = platform.Emulator().Images().CreateBuiltinImage("BootManagerDriver");
  }
  ~BootFixture() { emulator::SetDevicePathTextAllocator(nullptr); }

  test_support::TestPlatform platform;
  DeviceTree tree;
};

}  // namespace boot_test
