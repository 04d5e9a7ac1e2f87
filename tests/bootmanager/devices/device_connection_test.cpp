// Connecting device paths, lists, root bridges and all handles on a tree of
// emulated devices that appear only when their parent is connected.
#include "devices/device_connection.h"

#include <gtest/gtest.h>

#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "tests/bootmanager/boot/boot_fixture.h"

namespace {

using boot_test::PathOf;
using boot_test::PathText;
using namespace bootmanager;

constexpr char kSata[] = "PciRoot(0x0)/Pci(0x1F,0x2)";
constexpr char kDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
constexpr char kPartition[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x12345678,0x800,0x1000)";

class DeviceConnection : public ::testing::Test, public boot_test::BootFixture {
 protected:
  void AddSataDisk() {
    tree.Add(kSata);
    tree.AddBlockDevice(kDisk);
    tree.AddFileSystem(kPartition, {});
  }
};

TEST_F(DeviceConnection, ConnectsEveryControllerAlongThePathAndStopsAtTheDeepestDevice) {
  AddSataDisk();
  auto path = PathOf(kDisk);
  EFI_HANDLE handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  ASSERT_EQ(ConnectDevicePath(emulator::path_bytes::View(path), &handle, &remaining), EFI_SUCCESS);
  EXPECT_EQ(PathText(handle), kDisk);
  EXPECT_EQ(remaining->Type, END_DEVICE_PATH_TYPE);
  // Each controller on the path is connected once, the disk last, without recursion.
  EXPECT_EQ(tree.Started(), (std::vector<std::string>{"PciRoot(0x0)", kSata, kDisk}));
}

TEST_F(DeviceConnection, RecursionAtTheEndConnectsWhatLiesBelowTheLastController) {
  AddSataDisk();
  auto path = PathOf(kSata);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(ConnectDevicePathEx(emulator::path_bytes::View(path), &handle, true), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kPartition), nullptr);
}

TEST_F(DeviceConnection, APathPastTheLastDeviceHandsBackWhatNoHandleCarries) {
  AddSataDisk();
  auto path = PathOf(std::string(kDisk) + "/HD(2,MBR,0x12345678,0x800,0x1000)");
  EFI_HANDLE handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  ASSERT_EQ(ConnectDevicePath(emulator::path_bytes::View(path), &handle, &remaining), EFI_SUCCESS);
  EXPECT_EQ(PathText(handle), kDisk);  // the pass that finds the same handle again ends the walk
  EXPECT_EQ(remaining->Type, MEDIA_DEVICE_PATH);
  EXPECT_EQ(ConnectDevicePathFully(emulator::path_bytes::View(path), &handle), EFI_NOT_FOUND);
}

TEST_F(DeviceConnection, NullAndMalformedPathsConnectNothing) {
  EFI_HANDLE handle = reinterpret_cast<EFI_HANDLE>(1);
  EXPECT_EQ(ConnectDevicePathEx(nullptr, &handle, false), EFI_INVALID_PARAMETER);
  auto path = PathOf(kSata);
  EXPECT_EQ(ConnectDevicePathEx(emulator::path_bytes::View(path), nullptr, false), EFI_INVALID_PARAMETER);
  path[2] = 2;  // the first node claims a length below its header
  EXPECT_EQ(ConnectDevicePathEx(emulator::path_bytes::View(path), &handle, false), EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(tree.Started().empty());
}

TEST_F(DeviceConnection, ListsSkipEntriesThatDoNotConvertOrConnectAndStopAtTheNullText) {
  AddSataDisk();
  const CONNECT_LIST_ENTRY list[] = {
      {u"PciRoot(0x0)/Pci(0x1F,0x5)", 1},  // no such controller
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", 1},
      {nullptr, 0},
      {u"PciRoot(0x0)/Pci(0x14,0x0)", 1},
  };
  EXPECT_EQ(ConnectDevicePathList(list), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kPartition), nullptr);
  const CONNECT_LIST_ENTRY empty[] = {{nullptr, 1}};
  EXPECT_EQ(ConnectDevicePathList(empty), EFI_SUCCESS);
}

TEST_F(DeviceConnection, AllPciDevicesAreConnectedOnceWithoutDeviceDrivers) {
  AddSataDisk();
  ASSERT_EQ(ConnectAllPciDevices(), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kSata), nullptr);
  EXPECT_EQ(tree.HandleAt(kDisk), nullptr);
  EXPECT_EQ(ConnectAllPciDevices(), EFI_SUCCESS);
  EXPECT_EQ(tree.Started(), std::vector<std::string>{"PciRoot(0x0)"});
}

TEST(DeviceConnectionWithoutRootBridge, AllPciDevicesReportsNotFoundAndRunsAgainLater) {
  test_support::TestPlatform platform;
  EXPECT_EQ(ConnectAllPciDevices(), EFI_NOT_FOUND);
  boot_test::DeviceTree tree;
  tree.Add(kSata);
  EXPECT_EQ(ConnectAllPciDevices(), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kSata), nullptr);
}

TEST_F(DeviceConnection, AllHandlesConnectsTheWholeTree) {
  AddSataDisk();
  EXPECT_EQ(ConnectAllHandles(), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kPartition), nullptr);
}

TEST_F(DeviceConnection, ChildHandlesAreTheDevicesBelowTheController) {
  AddSataDisk();
  tree.Add("PciRoot(0x0)/Pci(0x1F,0x5)");
  ConnectAllHandles();
  UINTN count = 0;
  EFI_HANDLE* children = nullptr;
  ASSERT_EQ(GetChildHandles(tree.HandleAt(kSata), &count, &children), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(PathText(children[0]), kDisk);
  EXPECT_EQ(PathText(children[1]), kPartition);
  ReleasePool(children);
  ASSERT_EQ(GetChildHandles(tree.HandleAt(kPartition), &count, &children), EFI_SUCCESS);
  EXPECT_EQ(count, 0u);
  ReleasePool(children);
  EXPECT_EQ(GetChildHandles(tree.HandleAt(kSata), nullptr, &children), EFI_INVALID_PARAMETER);
}

TEST_F(DeviceConnection, PreferredDriversAccumulateInTheirOrder) {
  constexpr EFI_GUID kPreferredDriver = {0xFD030C73, 0x2E74, 0x469E, {0xB9, 0x72, 0x7B, 0x35, 0x4C, 0x80, 0x4D, 0x4D}};
  EXPECT_EQ(AddPreferredDrivers(), EFI_NOT_FOUND);
  EXPECT_EQ(PreferredDriverList, nullptr);
  UINT8 marker = 0;
  EFI_HANDLE first = platform.InstallProtocol(kPreferredDriver, &marker);
  ASSERT_EQ(AddPreferredDrivers(), EFI_SUCCESS);
  EFI_HANDLE second = platform.InstallProtocol(kPreferredDriver, &marker);
  ASSERT_EQ(AddPreferredDrivers(), EFI_SUCCESS);
  // Handles already listed are added again.
  ASSERT_NE(PreferredDriverList, nullptr);
  EXPECT_EQ(PreferredDriverList[0], first);
  EXPECT_EQ(PreferredDriverList[1], first);
  EXPECT_EQ(PreferredDriverList[2], second);
  EXPECT_EQ(PreferredDriverList[3], nullptr);
  ReleasePool(PreferredDriverList);
  PreferredDriverList = nullptr;
}

}  // namespace
