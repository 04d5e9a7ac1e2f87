/*
 * Checks how ConnectController and DisconnectController choose, start and stop drivers, and how
 * uninstalling or exclusively opening a protocol makes a driver let go. A bus driver manages a
 * root handle and creates child handles with a device protocol, which device drivers then manage.
 * The drivers append to one shared call list, so a test can check the order of calls as well as
 * the resulting handles and opens. Tests clear that list after their set-up steps, when only later
 * calls matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core_test_support.h"
#include "emulator/core/boot_end.h"
#include "emulator/core/emulated_driver.h"

namespace emulator {
namespace {

using testing::AsPath;
using testing::kBusProtocol;
using testing::kDeviceProtocol;
using testing::PathOf;
using testing::PciNode;
using testing::RootNode;

// Shared by the drivers of a test and not tied to an object's lifetime, so it has to be cleared
// before a sequence is compared.
std::vector<std::string> calls;  // "<driver>.<member>" in call order

// A bus driver: manages controllers with the bus protocol and creates one
// child per slot, or only the slot that the remaining path names.
class BusDriver : public EmulatedDriver {
 public:
  explicit BusDriver(std::vector<UINT8> slots) : EmulatedDriver("Bus"), slots_(std::move(slots)) {}
  // Holds the caller's pointer, not a copy, so it can be compared by address but is valid only as
  // long as the caller's path.
  EFI_DEVICE_PATH_PROTOCOL* last_remaining = nullptr;

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    calls.push_back("Bus.Supported");
    return TestProtocol(controller, kBusProtocol);
  }
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override {
    calls.push_back("Bus.Start");
    last_remaining = remaining;
    VOID* bus = nullptr;
    // Taking the bus protocol BY_DRIVER comes before any child is made. If the open fails, Start
    // leaves without having created handles that it would have to undo.
    EFI_STATUS status = OpenByDriver(controller, kBusProtocol, &bus);
    if (EFI_ERROR(status)) return status;
    for (UINT8 slot : slots_) {
      auto node = PciNode(slot, 0);
      // With no remaining path, a child is made for every slot. Otherwise only the first node of
      // the path counts: for slots 1 and 2 and a path starting with Pci(2,0), slot 1 differs in
      // its device byte and is skipped, and slot 2 matches.
      if (remaining != nullptr && !path_bytes::IsEndNode(remaining) &&
          std::memcmp(remaining, node.data(), node.size()) != 0)
        continue;
      // The children share the address of `device_` as their device interface, so tests tell them
      // apart by handle or device path, not by interface pointer.
      AddChild(controller, kBusProtocol, node, {{kDeviceProtocol, &device_}});
    }
    return EFI_SUCCESS;
  }

 private:
  std::vector<UINT8> slots_;
  int device_ = 0;
};

// A device driver that manages anything with the device protocol.
class DeviceDriver : public EmulatedDriver {
 public:
  // `version` decides the order in which drivers are tried; an error in `stop_status` makes a
  // driver that refuses to let go.
  DeviceDriver(std::string name, UINT32 version, EFI_STATUS stop_status = EFI_SUCCESS)
      : EmulatedDriver(name, version), stop_status_(stop_status) {}
  // The controllers managed at the moment, in the order they were started: Start adds to it and a
  // successful Stop removes from it.
  std::vector<EFI_HANDLE> started;

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    calls.push_back(Name() + ".Supported");
    return TestProtocol(controller, kDeviceProtocol);
  }
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) override {
    calls.push_back(Name() + ".Start");
    VOID* device = nullptr;
    EFI_STATUS status = OpenByDriver(controller, kDeviceProtocol, &device);
    // Supported looks only for the protocol, so Start can still be called for a device that
    // another driver holds. The open then fails and the controller must not be listed.
    if (status == EFI_SUCCESS) started.push_back(controller);
    return status;
  }
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN count, EFI_HANDLE* children) override {
    calls.push_back(Name() + ".Stop");
    // The refusal comes before any change, so `started` and the driver's open stay as they were.
    if (EFI_ERROR(stop_status_)) return stop_status_;
    std::erase(started, controller);
    return EmulatedDriver::Stop(controller, count, children);
  }

 private:
  EFI_STATUS stop_status_;
};

// Provides a root handle with the bus protocol and an installed bus driver, but connects nothing.
// The tests make the first connect themselves, after installing the drivers they want tried.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    bus_driver_.Install();
    // `root_` is null here, so the call creates the handle and stores it there. The null at the
    // end closes the list of GUID and interface pairs.
    EFI_STATUS status = bs->InstallMultipleProtocolInterfaces(
        &root_, &kBusProtocol, &bus_, &EFI_DEVICE_PATH_PROTOCOL_GUID, AsPath(root_path_), nullptr);
    ASSERT_EQ(status, EFI_SUCCESS);
  }
  // Asks the handle database anew on each call, so children that are gone drop out. A test that
  // needs their handles after a teardown has to save the result first. The order is that of the
  // slots: with both present, the first is Pci(1,0).
  std::vector<EFI_HANDLE> Devices() { return platform.Handles().HandlesWith(kDeviceProtocol); }

  // Declared before the driver, so it is built first and destroyed last, and the driver never
  // outlives it.
  Platform platform;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  BusDriver bus_driver_{{1, 2}};
  int bus_ = 0;
  path_bytes::Bytes root_path_ = PathOf({RootNode()});
  EFI_HANDLE root_ = nullptr;
};

TEST_F(ConnectionTest, ChildrenAppearOnlyWhenTheParentIsConnected) {
  DeviceDriver disk("Disk", 0x10);
  disk.Install();
  EXPECT_TRUE(Devices().empty());

  ASSERT_EQ(bs->ConnectController(root_, nullptr, nullptr, false), EFI_SUCCESS);
  ASSERT_EQ(Devices().size(), 2u);
  EXPECT_TRUE(disk.started.empty());  // not recursive: the children stay unconnected
  // Besides creating handles, the bus driver has recorded them as children of the root, which
  // later disconnects rely on.
  EXPECT_EQ(platform.Handles().Children(root_), Devices());
  // Each child's path is the parent's with its node.
  auto expected = PathOf({RootNode(), PciNode(1, 0)});
  auto* path = static_cast<UINT8*>(platform.Handles().Interface(Devices()[0], EFI_DEVICE_PATH_PROTOCOL_GUID));
  EXPECT_EQ(path_bytes::Copy(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path)), expected);

  // Connecting again starts nothing new on the root, but reaches the children.
  EXPECT_EQ(bs->ConnectController(root_, nullptr, nullptr, true), EFI_NOT_FOUND);
  // The status above speaks for the root alone: it was EFI_NOT_FOUND although the recursion
  // started Disk on both children.
  EXPECT_EQ(disk.started, Devices());
}

TEST_F(ConnectionTest, RemainingPathReachesTheBusDriver) {
  auto remaining = PathOf({PciNode(2, 0)});
  ASSERT_EQ(bs->ConnectController(root_, nullptr, AsPath(remaining), false), EFI_SUCCESS);
  // Compares addresses: the driver is handed the caller's own path, not a copy.
  EXPECT_EQ(bus_driver_.last_remaining, AsPath(remaining));
  ASSERT_EQ(Devices().size(), 1u);
  auto expected = PathOf({RootNode(), PciNode(2, 0)});
  EXPECT_EQ(path_bytes::Copy(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
                platform.Handles().Interface(Devices()[0], EFI_DEVICE_PATH_PROTOCOL_GUID))),
            expected);
}

TEST_F(ConnectionTest, DriversAreTriedByListThenVersion) {
  DeviceDriver low("Low", 0x10), high("High", 0x20);
  low.Install();
  high.Install();
  bs->ConnectController(root_, nullptr, nullptr, false);
  EFI_HANDLE device = Devices()[0];

  // Drops the calls made while the bus was connected, so the list below holds just those for this
  // one device.
  calls.clear();
  ASSERT_EQ(bs->ConnectController(device, nullptr, nullptr, false), EFI_SUCCESS);
  EXPECT_EQ(high.started, std::vector<EFI_HANDLE>{device});
  // High starts, then the list is tried again from the top; Low's BY_DRIVER open is refused.
  EXPECT_EQ(calls, (std::vector<std::string>{"High.Supported", "High.Start", "Bus.Supported", "Low.Supported",
                                             "Low.Start"}));
  EXPECT_TRUE(low.started.empty());

  // The caller's list comes first, whatever the versions.
  EFI_HANDLE other = Devices()[1];
  // The list holds driver image handles and ends with a null. It names Low, whose version 0x10
  // would otherwise put it behind High with 0x20.
  EFI_HANDLE list[] = {low.ImageHandle(), nullptr};
  calls.clear();
  ASSERT_EQ(bs->ConnectController(other, list, nullptr, false), EFI_SUCCESS);
  EXPECT_EQ(calls.front(), "Low.Supported");
  EXPECT_EQ(low.started, std::vector<EFI_HANDLE>{other});
}

TEST_F(ConnectionTest, DisconnectNamesTheDriverToStop) {
  DeviceDriver low("Low", 0x10), high("High", 0x20);
  low.Install();
  high.Install();
  bs->ConnectController(root_, nullptr, nullptr, true);
  EFI_HANDLE device = Devices()[0];
  ASSERT_EQ(high.started.front(), device);

  calls.clear();
  // Naming a driver that doesn't manage the controller is a success with nothing to do, not an
  // error, and its Stop is not called.
  EXPECT_EQ(bs->DisconnectController(device, low.ImageHandle(), nullptr), EFI_SUCCESS);  // not its driver
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(bs->DisconnectController(device, high.ImageHandle(), nullptr), EFI_SUCCESS);
  EXPECT_EQ(calls, std::vector<std::string>{"High.Stop"});
  EXPECT_EQ(high.started.size(), 1u);  // still on the other device
}

TEST_F(ConnectionTest, NoDriverForTheControllerIsNotFound) {
  EFI_HANDLE lonely = nullptr;
  int other = 0;
  bs->InstallProtocolInterface(&lonely, &testing::kOtherProtocol, EFI_NATIVE_INTERFACE, &other);
  // Neither the bus nor the device protocol is on this handle, so Supported fails for the one
  // installed driver, and recursion finds no children to make up for it.
  EXPECT_EQ(bs->ConnectController(lonely, nullptr, nullptr, true), EFI_NOT_FOUND);
}

TEST_F(ConnectionTest, DisconnectStopsChildrenFirstThenTheBus) {
  DeviceDriver disk("Disk", 0x10);
  disk.Install();
  ASSERT_EQ(bs->ConnectController(root_, nullptr, nullptr, true), EFI_SUCCESS);
  // Saved now because the handles are looked up again after they have been destroyed.
  auto devices = Devices();
  ASSERT_EQ(disk.started.size(), 2u);

  // One child: only that one goes; the bus stays while it has another.
  ASSERT_EQ(bs->DisconnectController(root_, nullptr, devices[0]), EFI_SUCCESS);
  EXPECT_FALSE(platform.Handles().IsValid(devices[0]));
  EXPECT_EQ(disk.started, std::vector<EFI_HANDLE>{devices[1]});
  // Before the disconnect there were three opens: the driver's own and one for each of the two
  // children. Removing one child must take away exactly its open.
  EXPECT_EQ(platform.Handles().OpenInformation(root_, kBusProtocol).size(), 2u);  // BY_DRIVER + the child

  ASSERT_EQ(bs->DisconnectController(root_, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(Devices().empty());
  EXPECT_TRUE(disk.started.empty());
  // With the last child gone the bus driver itself is stopped too, so its BY_DRIVER open has to
  // disappear with the children's.
  EXPECT_TRUE(platform.Handles().OpenInformation(root_, kBusProtocol).empty());
  // And the tree comes back on the next connect.
  ASSERT_EQ(bs->ConnectController(root_, nullptr, nullptr, true), EFI_SUCCESS);
  EXPECT_EQ(disk.started.size(), 2u);
}

TEST_F(ConnectionTest, UninstallAsksTheDriverToLetGoAndIsRefusedWhenItWillNot) {
  // The error status makes Stop refuse, while Supported and Start work as usual.
  DeviceDriver keeper("Keeper", 0x10, EFI_DEVICE_ERROR);
  keeper.Install();
  bs->ConnectController(root_, nullptr, nullptr, true);
  EFI_HANDLE device = Devices()[0];
  // Uninstalling needs the interface pointer as well as the GUID, so it is read back from the
  // handle.
  VOID* interface = platform.Handles().Interface(device, kDeviceProtocol);

  // The keeper refuses to stop: the child stays, with its driver.
  EXPECT_EQ(bs->UninstallProtocolInterface(device, &kDeviceProtocol, interface), EFI_ACCESS_DENIED);
  EXPECT_NE(platform.Handles().Interface(device, kDeviceProtocol), nullptr);
  // Both devices are still listed, because the refused Stop returned before it took the controller
  // out.
  EXPECT_EQ(keeper.started.size(), 2u);
  // Disconnecting the bus now fails on that child, and reports it.
  EXPECT_EQ(bs->DisconnectController(root_, nullptr, nullptr), EFI_DEVICE_ERROR);
}

TEST_F(ConnectionTest, UninstallOfAManagedInterfaceDisconnectsTheDriver) {
  ASSERT_EQ(bs->ConnectController(root_, nullptr, nullptr, false), EFI_SUCCESS);
  EXPECT_EQ(bs->UninstallProtocolInterface(root_, &kBusProtocol, &bus_), EFI_SUCCESS);
  // The children existed through the bus driver's hold on the protocol, so they go when the
  // uninstall makes it stop.
  EXPECT_TRUE(Devices().empty());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Bus.Start"), 1);  // not started again
}

TEST_F(ConnectionTest, ExclusiveOpenDisconnectsTheDriverThatHasTheInterface) {
  ASSERT_EQ(bs->ConnectController(root_, nullptr, nullptr, false), EFI_SUCCESS);
  // An exclusive open needs an agent to own it; this image stands for an application and runs no
  // code.
  EFI_HANDLE application = platform.Images().CreateBuiltinImage("Tool", ImageKind::Application);
  VOID* interface = nullptr;
  ASSERT_EQ(
      bs->OpenProtocol(root_, &kBusProtocol, &interface, application, nullptr, EFI_OPEN_PROTOCOL_EXCLUSIVE),
      EFI_SUCCESS);
  // The exclusive open succeeds by first disconnecting the bus driver, which takes its children
  // away.
  EXPECT_TRUE(Devices().empty());
  // While the tool holds it, the bus driver cannot start again.
  EXPECT_EQ(bs->ConnectController(root_, nullptr, nullptr, false), EFI_NOT_FOUND);
}

// Opens on the devices' protocol whose agent is `image`.
size_t OpensBy(Platform& platform, const std::vector<EFI_HANDLE>& devices, EFI_HANDLE image) {
  // Works on saved handles instead of a new search, and counts opens, not devices: an agent with
  // two opens on one device adds 2.
  size_t count = 0;
  for (EFI_HANDLE device : devices)
    for (const auto& open : platform.Handles().OpenInformation(device, kDeviceProtocol))
      count += open.AgentHandle == image ? 1 : 0;
  return count;
}

TEST(DriverTeardown, UninstallStopsTheDriverEverywhereAndLeavesNothingOpenEvenWhenStopRefuses) {
  struct Case {
    const char* what;
    EFI_STATUS stop_status;
    // Both devices refuse in the second row, yet one fault is expected: the teardown reports per
    // driver, not per device.
    size_t faults;
  };
  const Case cases[] = {
      {"a driver that stops", EFI_SUCCESS, 0},
      {"a driver whose Stop refuses", EFI_DEVICE_ERROR, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform for each row, declared before the drivers so that they are destroyed first.
    Platform platform;
    EFI_BOOT_SERVICES* bs = platform.BootServices();
    BusDriver bus({1, 2});
    bus.Install();
    EFI_HANDLE root = nullptr;
    int protocol = 0;
    auto root_path = PathOf({RootNode()});
    ASSERT_EQ(
        bs->InstallMultipleProtocolInterfaces(&root, &kBusProtocol, &protocol, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                              AsPath(root_path), nullptr),
        EFI_SUCCESS);
    DeviceDriver disk("Disk", 0x10, c.stop_status);
    disk.Install();
    ASSERT_EQ(bs->ConnectController(root, nullptr, nullptr, true), EFI_SUCCESS);
    auto devices = platform.Handles().HandlesWith(kDeviceProtocol);
    ASSERT_EQ(disk.started.size(), 2u);

    calls.clear();
    disk.Uninstall();
    // Stop is called once for each of the two devices. A refusal on the first must not keep the
    // second from being asked.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Disk.Stop"), 2);
    // Holds in both rows: when Stop refuses, the uninstall removes the driver's opens itself.
    EXPECT_EQ(OpensBy(platform, devices, disk.ImageHandle()), 0u);
    EXPECT_EQ(platform.Handles().Interface(disk.ImageHandle(), EFI_DRIVER_BINDING_PROTOCOL_GUID), nullptr);
    EXPECT_EQ(platform.Faults().OfKind("driver-teardown").size(), c.faults);
    // The devices are free for the next driver.
    DeviceDriver spare("Spare", 0x10);
    // Spare opens the device protocol BY_DRIVER, which would be refused if an open of Disk's were
    // left over. Connecting in the order of `devices` lets the two lists be compared directly.
    spare.Install();
    for (EFI_HANDLE device : devices) bs->ConnectController(device, nullptr, nullptr, false);
    EXPECT_EQ(spare.started, devices);
  }
}

TEST_F(ConnectionTest, AfterTheBootEndedTeardownRunsNoDriverCodeAndStillLetsGo) {
  DeviceDriver disk("Disk", 0x10);
  disk.Install();
  ASSERT_EQ(bs->ConnectController(root_, nullptr, nullptr, true), EFI_SUCCESS);
  auto devices = Devices();
  // EndBoot is called inside RunBoot, which catches the end here, so the test goes on with a
  // platform whose boot is over.
  RunBoot([] { EndBoot({.reason = BootEndReason::HandedOver, .details = "ExitBootServices"}); });

  calls.clear();
  disk.Uninstall();
  // Disk still managed both devices, so its Stop would appear here if the teardown called it. The
  // opens and the driver binding are removed without it.
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(OpensBy(platform, devices, disk.ImageHandle()), 0u);
  EXPECT_EQ(platform.Handles().Interface(disk.ImageHandle(), EFI_DRIVER_BINDING_PROTOCOL_GUID), nullptr);
}

}  // namespace
}  // namespace emulator
