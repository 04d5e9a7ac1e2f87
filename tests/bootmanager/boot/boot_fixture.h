// The platform of the connection and boot tests: TestPlatform, the
// platform's device-path text services, a DeviceTree of devices, programs
// that record how they were started, and Boot#### options made through the
// driver's own option list.
#pragma once

#include <string>
#include <vector>

#include "core/bds_entry.h"
#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "options/load_option.h"
#include "options/load_option_list.h"
#include "tests/bootmanager/boot/device_tree.h"
#include "tests/support/emulated_platform.h"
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
  ~BootFixture() {
    test_support::ReleaseDriverLists();
    emulator::SetDevicePathTextAllocator(nullptr);
  }

  // A program that returns `status` when started.
  void Program(const std::string& name, EFI_STATUS status = EFI_SUCCESS) {
    platform.Emulator().Images().RegisterProgram(name, [status](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return status; });
  }
  // Boot#### `number` with the path of `text`, written and listed as the driver does.
  void AddOption(UINT16 number, const std::string& text, UINT32 attributes = LOAD_OPTION_ACTIVE,
                 const std::vector<UINT8>& data = {}) {
    const emulator::path_bytes::Bytes path = PathOf(text);
    bootmanager::LoadOptionRecord* record = nullptr;
    ASSERT_EQ(bootmanager::CreateLoadOption(number, bootmanager::LOAD_OPTION_TYPE_BOOT, attributes, u"Option",
                                            emulator::path_bytes::View(path), static_cast<UINT32>(data.size()),
                                            data.empty() ? nullptr : data.data(), &record),
              EFI_SUCCESS);
    ASSERT_NE(record, nullptr);
  }
  // The names of the programs started, in order.
  std::vector<std::string> Started() const {
    std::vector<std::string> names;
    for (const auto& start : platform.Emulator().Images().Starts()) names.push_back(start.name);
    return names;
  }
  std::vector<std::string> Log(const std::string& kind) const {
    std::vector<std::string> lines;
    for (const auto& entry : platform.Emulator().Log().Entries())
      if (entry.kind == kind) lines.push_back(entry.text);
    return lines;
  }

  mutable test_support::TestPlatform platform;
  DeviceTree tree;
};

}  // namespace boot_test
