// Connecting device paths, lists, root bridges and all handles on a tree of
// emulated devices that appear only when their parent is connected.
#include "devices/device_connection.h"

#include <gtest/gtest.h>

#include "emulator/core/boot_end.h"
#include "emulator/core/emulated_driver.h"
#include "emulator/core/firmware_volume.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "tests/bootmanager/boot/boot_fixture.h"

namespace {

using boot_test::PathOf;
using boot_test::PathText;
using namespace bootmanager;

// Exercises the functions that connect drivers to controllers, from a single path up to the whole
// system. Most tests first declare a small SATA tree, make one connect call, and then judge its
// reach by which handles exist and which controllers the tree recorded as started. A handle that
// is still missing therefore matters as much as one that appeared. A second group puts driver
// images into a firmware volume and counts how often Dispatch runs before a connect succeeds or
// gives up. The last tests cover the listing of child handles and the global list of preferred
// drivers, which has to be reset after use.
constexpr char kSata[] = "PciRoot(0x0)/Pci(0x1F,0x2)";
constexpr char kDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
constexpr char kPartition[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x12345678,0x800,0x1000)";

class DeviceConnection : public ::testing::Test, public boot_test::BootFixture {
 protected:
  // Declares three levels, controller, disk and partition, without connecting them. How many of
  // their handles exist afterwards shows how deep a connect call went.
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
  // An end node means that the device handle covers the whole path; a path that goes too far
  // leaves a media node here instead.
  EXPECT_EQ(remaining->Type, END_DEVICE_PATH_TYPE);
  // Each controller on the path is connected once, the disk last, without recursion.
  EXPECT_EQ(tree.Started(), (std::vector<std::string>{"PciRoot(0x0)", kSata, kDisk}));
}

TEST_F(DeviceConnection, RecursionAtTheEndConnectsWhatLiesBelowTheLastController) {
  AddSataDisk();
  auto path = PathOf(kSata);
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(ConnectDevicePathEx(emulator::path_bytes::View(path), &handle, true), EFI_SUCCESS);
  // The partition lies two levels below the controller that the path names, so its handle can
  // exist only if the disk in between was connected as well.
  EXPECT_NE(tree.HandleAt(kPartition), nullptr);
}

TEST_F(DeviceConnection, APathPastTheLastDeviceHandsBackWhatNoHandleCarries) {
  AddSataDisk();
  // The tree has partition 1 only, so the disk is the deepest device on this path that can be
  // found.
  auto path = PathOf(std::string(kDisk) + "/HD(2,MBR,0x12345678,0x800,0x1000)");
  EFI_HANDLE handle = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  ASSERT_EQ(ConnectDevicePath(emulator::path_bytes::View(path), &handle, &remaining), EFI_SUCCESS);
  EXPECT_EQ(PathText(handle), kDisk);  // the pass that finds the same handle again ends the walk
  EXPECT_EQ(remaining->Type, MEDIA_DEVICE_PATH);
  // The same path succeeds above because partial progress is enough there. The full variant
  // reports EFI_NOT_FOUND when nodes are left over.
  EXPECT_EQ(ConnectDevicePathFully(emulator::path_bytes::View(path), &handle), EFI_NOT_FOUND);
}

TEST_F(DeviceConnection, NullAndMalformedPathsConnectNothing) {
  // A dummy value that is not null, so the null check further down proves that the failing calls
  // clear the output.
  EFI_HANDLE handle = reinterpret_cast<EFI_HANDLE>(1);
  EXPECT_EQ(ConnectDevicePathEx(nullptr, &handle, false), EFI_INVALID_PARAMETER);
  auto path = PathOf(kSata);
  EXPECT_EQ(ConnectDevicePathEx(emulator::path_bytes::View(path), nullptr, false), EFI_INVALID_PARAMETER);
  // Byte 2 is the low length byte. A length of 2 is less than the four header bytes, so a walk
  // that trusted it would step into the middle of the node.
  path[2] = 2;  // the first node claims a length below its header
  EXPECT_EQ(ConnectDevicePathEx(emulator::path_bytes::View(path), &handle, false), EFI_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  // No controller was started, so the arguments and the path are checked before any connecting
  // begins.
  EXPECT_TRUE(tree.Started().empty());
}

TEST_F(DeviceConnection, ListsSkipEntriesThatDoNotConvertOrConnectAndStopAtTheNullText) {
  AddSataDisk();
  // The first entry is valid text for a controller that does not exist, and it must not keep the
  // second from being connected. The null text ends the list although another entry follows.
  const CONNECT_LIST_ENTRY list[] = {
      {u"PciRoot(0x0)/Pci(0x1F,0x5)", 1},  // no such controller
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", 1},
      {nullptr, 0},
      {u"PciRoot(0x0)/Pci(0x14,0x0)", 1},
  };
  EXPECT_EQ(ConnectDevicePathList(list), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kPartition), nullptr);
  // Only the text marks the end: the number 1 beside the null text does not make this an entry. A
  // list without entries still succeeds.
  const CONNECT_LIST_ENTRY empty[] = {{nullptr, 1}};
  EXPECT_EQ(ConnectDevicePathList(empty), EFI_SUCCESS);
}

TEST_F(DeviceConnection, AllPciDevicesAreConnectedOnceWithoutDeviceDrivers) {
  AddSataDisk();
  ASSERT_EQ(ConnectAllPciDevices(), EFI_SUCCESS);
  EXPECT_NE(tree.HandleAt(kSata), nullptr);
  // The SATA controller has a handle but was not itself connected, so its disk has not appeared.
  EXPECT_EQ(tree.HandleAt(kDisk), nullptr);
  EXPECT_EQ(ConnectAllPciDevices(), EFI_SUCCESS);
  // Two calls leave a single start of the root bridge, so the second call returns success without
  // connecting it again.
  EXPECT_EQ(tree.Started(), std::vector<std::string>{"PciRoot(0x0)"});
}

// Uses no fixture, so there is no root bridge at first. A failed call must not count as done, or
// the second call would return without finding the SATA controller.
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

// The controller in the dispatch tests carries kWidgetProtocol and none carries kGadgetProtocol,
// so the gadget driver can be loaded but has nothing to drive.
constexpr EFI_GUID kWidgetProtocol = {
    0x3C1F6A52, 0x90D4, 0x4B27, {0x8E, 0x15, 0x6A, 0xD2, 0x07, 0x4B, 0x91, 0xE3}};
constexpr EFI_GUID kGadgetProtocol = {
    0x5E9B0C74, 0x1A3F, 0x4D62, {0xB7, 0x48, 0x2C, 0x93, 0xE1, 0x5A, 0x06, 0xD8}};
constexpr EFI_GUID kDriverVolume = {
    0x7A24D1E6, 0x4C85, 0x43F0, {0x9B, 0x3E, 0x51, 0xC8, 0x2D, 0x70, 0xA4, 0x19}};
constexpr EFI_GUID kWidgetDriverFile = {
    0x91B7E358, 0x2F06, 0x4A9C, {0xA5, 0x61, 0x3D, 0x0E, 0x8C, 0x47, 0xB2, 0x5F}};
constexpr EFI_GUID kGadgetDriverFile = {
    0xB4D35A07, 0x6E19, 0x4F83, {0x82, 0xC9, 0x74, 0x1B, 0x5F, 0xE0, 0x3A, 0x96}};

// A device driver for the controllers that carry `protocol`; its binding
// appears only when its image is started from a volume.
class ProtocolDriver : public emulator::EmulatedDriver {
 public:
  ProtocolDriver(std::string name, const EFI_GUID& protocol)
      : EmulatedDriver(std::move(name)), protocol_(protocol) {}
  // Controllers in the order in which they were started. One is added only after it was opened
  // successfully, so a refused open leaves no trace here.
  std::vector<EFI_HANDLE> started;

 protected:
  // Decides by the protocol alone; the remaining device path is ignored.
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    return TestProtocol(controller, protocol_);
  }
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    VOID* device = nullptr;
    EFI_STATUS status = OpenByDriver(controller, protocol_, &device);
    if (status == EFI_SUCCESS) started.push_back(controller);
    return status;
  }

 private:
  EFI_GUID protocol_;
};

struct DispatchCase {
  const char* what;
  bool widget_driver_waits;  // the controller's own driver is a file of the volume
  bool gadget_driver_waits;  // a driver of some other device is
  EFI_STATUS expected;
  // Expected number of Dispatch calls. With only the gadget driver waiting it is 2: the first call
  // starts that driver, the retry still fails, and the second call finds nothing to start. With
  // the widget driver it is 1, because the retry succeeds. With no driver it is also 1, since the
  // first call already finds nothing.
  UINT64 dispatches;
};
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.what; }

class ConnectWithDispatch : public DeviceConnection, public ::testing::WithParamInterface<DispatchCase> {
 protected:
  // Registering only ties a name to a function; a driver's binding is installed when its image is
  // started. The lambdas capture this fixture, so it must outlive the images that run them.
  ConnectWithDispatch() {
    auto& images = platform.Emulator().Images();
    images.RegisterProgram(
        "widget-driver", [this](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return widget_driver.Install(); },
        emulator::ImageKind::BootServiceDriver);
    images.RegisterProgram(
        "gadget-driver", [this](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return gadget_driver.Install(); },
        emulator::ImageKind::BootServiceDriver);
  }
  ProtocolDriver widget_driver{"WidgetDriver", kWidgetProtocol};
  ProtocolDriver gadget_driver{"GadgetDriver", kGadgetProtocol};
};

// The controller's driver has not been dispatched yet: the connect fails,
// Dispatch starts what waits and the connect is tried again, until Dispatch
// starts nothing more.
TEST_P(ConnectWithDispatch, RetriesAfterEachDispatchUntilNothingMoreIsDispatched) {
  const DispatchCase& c = GetParam();
  emulator::FirmwareVolumeImage volume{kDriverVolume, {}};
  if (c.gadget_driver_waits) volume.files.push_back(emulator::DriverFile(kGadgetDriverFile, "gadget-driver"));
  if (c.widget_driver_waits) volume.files.push_back(emulator::DriverFile(kWidgetDriverFile, "widget-driver"));
  ASSERT_NE(platform.Emulator().Dxe().AddFirmwareVolume(volume), nullptr);
  UINT8 widget = 0;
  EFI_HANDLE controller = platform.InstallProtocol(kWidgetProtocol, &widget);

  // A retry that does not end runs into the time limit instead of hanging the test.
  auto& core = platform.Emulator();
  // The limit is a point on the emulated clock and not a duration, so the current time is added to
  // the ten milliseconds.
  core.SetLimits({.max_time = core.Clock().Now() + 10 * emulator::kTicksPerMillisecond});
  // A value that no case expects, so a connect that never returned cannot pass for a correct
  // result.
  EFI_STATUS status = EFI_ABORTED;
  emulator::BootEnd end =
      emulator::RunBoot([&] { status = ConnectControllerWithDispatch(controller, nullptr, false); });
  // Checked before the status, which means something only if the lambda ran to its end.
  ASSERT_EQ(end.reason, emulator::BootEndReason::Returned) << end.details;
  EXPECT_EQ(status, c.expected);
  EXPECT_EQ(platform.ServiceCalls("Dispatch"), c.dispatches);
  EXPECT_EQ(widget_driver.started,
            c.widget_driver_waits ? std::vector<EFI_HANDLE>{controller} : std::vector<EFI_HANDLE>{});
  // Dispatched whenever it waits, though it drives nothing here.
  EXPECT_EQ(gadget_driver.ImageHandle() != nullptr, c.gadget_driver_waits);
}

// The cases are named by index because their descriptions contain spaces, which Google Test does
// not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    DeviceConnection, ConnectWithDispatch,
    ::testing::Values(DispatchCase{"the controller's driver waits in a volume", true, false, EFI_SUCCESS, 1},
                      DispatchCase{"only another device's driver waits", false, true, EFI_NOT_FOUND, 2},
                      DispatchCase{"no driver waits", false, false, EFI_NOT_FOUND, 1}),
    [](const ::testing::TestParamInfo<DispatchCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(DeviceConnection, ChildHandlesAreTheDevicesBelowTheController) {
  AddSataDisk();
  // A sibling controller under the same root bridge. It must not show up among the children of
  // kSata.
  tree.Add("PciRoot(0x0)/Pci(0x1F,0x5)");
  ConnectAllHandles();
  UINTN count = 0;
  EFI_HANDLE* children = nullptr;
  ASSERT_EQ(GetChildHandles(tree.HandleAt(kSata), &count, &children), EFI_SUCCESS);
  // The partition hangs below the disk, so the two handles show that descendants at every depth
  // are listed and not just direct children.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(PathText(children[0]), kDisk);
  EXPECT_EQ(PathText(children[1]), kPartition);
  ReleasePool(children);
  // A device with nothing below it is a success with a count of 0, not an error.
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
  // The first call lists first. The second call finds both handles and appends them to what is
  // already there, which gives first, first, second and a closing null.
  EXPECT_EQ(PreferredDriverList[0], first);
  EXPECT_EQ(PreferredDriverList[1], first);
  EXPECT_EQ(PreferredDriverList[2], second);
  EXPECT_EQ(PreferredDriverList[3], nullptr);
  ReleasePool(PreferredDriverList);
  // The list is a global that outlives the fixture. Left as it is, it would point to released
  // memory and break the null check at the start of this test if it were repeated.
  PreferredDriverList = nullptr;
}

}  // namespace
