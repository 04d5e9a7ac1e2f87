// The fixture of the device tests that build a board: the platform, the
// board's hardware and its PCI host. A test adds its functions to board_ in
// its constructor and its drivers as members; ConnectAll connects them from
// the root bridge down.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/pci_host.h"
#include "tests/emulator/devices/device_test_support.h"

namespace emulator::testing {

class BoardFixture : public ::testing::Test {
 protected:
  void ConnectAll() {
    ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, true), EFI_SUCCESS);
  }

  // The interface of `guid` on the handle whose device path reads `path`; null when none.
  template <typename T>
  T* ProtocolAt(const std::string& path, const EFI_GUID& guid) {
    EFI_HANDLE handle = HandleAt(path);
    return handle ? static_cast<T*>(platform_.Handles().Interface(handle, guid)) : nullptr;
  }

  Platform platform_;
  EFI_BOOT_SERVICES* bs_ = platform_.BootServices();
  BoardHardware board_;
  PciHost pci_{board_};
};

}  // namespace emulator::testing
