#include "emulator/core/platform.h"

#include <gtest/gtest.h>

namespace emulator {
namespace {

constexpr EFI_GUID kProtocolA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(HandleDatabase, InstallLocateUninstall) {
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  int iface = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(bs->InstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, &iface), EFI_SUCCESS);
  VOID* found = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&kProtocolA, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &iface);
  EXPECT_EQ(bs->UninstallProtocolInterface(handle, &kProtocolA, &iface), EFI_SUCCESS);
  EXPECT_EQ(bs->LocateProtocol(&kProtocolA, nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(bs->HandleProtocol(handle, &kProtocolA, &found), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace emulator
