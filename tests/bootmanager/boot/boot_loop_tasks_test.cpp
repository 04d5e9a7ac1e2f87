// The boot-loop tasks over real options: "BootNext", "BootOrder" and the
// "BootMenu" option, with variables as the operating system may leave them.
#include <gtest/gtest.h>

#include <tuple>

#include "core/console_device_tasks.h"
#include "devices/platform_boot_configuration.h"
#include "options/variable_attributes.h"
#include "tests/bootmanager/boot/boot_fixture.h"

namespace {

using namespace bootmanager;

// The text before the HD node must equal the disk's path in the constructor, because the tree
// attaches a child by its exact parent path.
constexpr char kEsp[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,MBR,0x12345678,0x800,0x1000)";
constexpr UINT32 kNv = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Declares a controller, a disk and a partition with four program files. Each file carries the
// name of a registered program, so the names in Started() show which option was booted. The
// options themselves are added by the tests.
class BootLoopTasks : public ::testing::Test, public boot_test::BootFixture {
 protected:
  BootLoopTasks() {
    mSystemConfiguration.UefiBootEnabled = 1;
    // These calls only declare devices. A handle for each appears when the tree's driver is
    // started on its parent, beginning at the PciRoot(0x0) handle that the tree makes itself.
    tree.Add("PciRoot(0x0)/Pci(0x1F,0x2)");
    tree.AddBlockDevice("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
    tree.AddFileSystem(kEsp, {{u"\\One.efi", "One"},
                              {u"\\Three.efi", "Three"},
                              {u"\\Failing.efi", "Failing"},
                              {u"\\Menu.efi", "Menu"}});
    Program("One");
    Program("Three");
    Program("Menu");
    // The program is found and runs, but returns an error, which sets it apart from a missing
    // option.
    Program("Failing", EFI_LOAD_ERROR);
  }
  void AddFileOption(UINT16 number, const std::string& file, UINT32 attributes = LOAD_OPTION_ACTIVE) {
    AddOption(number, std::string(kEsp) + "/\\" + file, attributes);
  }
  // The value is the raw variable content, low byte first: {5, 0} is option number 5. Odd or short
  // lengths can be given as well.
  void SetGlobal(const std::u16string& name, std::vector<UINT8> value) {
    platform.Variables().Set(name, EFI_GLOBAL_VARIABLE_GUID, kNv, std::move(value));
  }
  bool GlobalExists(const std::u16string& name) {
    return platform.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID) != nullptr;
  }
};

TEST_F(BootLoopTasks, BootNextIsDeletedFirstAndBootsOnlyWhatMayBeBooted) {
  struct Case {
    const char* what;
    std::vector<UINT8> value;
    UINT32 attributes;
    std::vector<std::string> started;
  };
  const Case cases[] = {
      {"an active boot option", {1, 0}, LOAD_OPTION_ACTIVE, {"One"}},
      {"an inactive boot option is refused", {1, 0}, 0, {}},
      {"an inactive application is booted", {1, 0}, LOAD_OPTION_CATEGORY_APP, {"One"}},
      {"a value too short for a number", {1}, LOAD_OPTION_ACTIVE, {}},
      {"a number without an option", {9, 0}, LOAD_OPTION_ACTIVE, {}},
      {"extra bytes after the number are not read", {1, 0, 0xEE}, LOAD_OPTION_ACTIVE, {"One"}},
  };
  for (const Case& c : cases) {
    // Drops the previous case's option, so that number 1 can be added with this case's attributes.
    test_support::ReleaseDriverLists();
    AddFileOption(1, "One.efi", c.attributes);
    // The record of starts grows over all cases, so only the entries from this index on belong to
    // the current one.
    const size_t before = Started().size();
    SetGlobal(u"BootNext", c.value);
    EXPECT_EQ(BootNext(nullptr, 0), EFI_SUCCESS) << c.what;
    // The variable must be gone in the cases that boot nothing too, or a bad value would be tried
    // on each pass.
    EXPECT_FALSE(GlobalExists(u"BootNext")) << c.what;
    const std::vector<std::string> started = Started();
    EXPECT_EQ(std::vector<std::string>(started.begin() + before, started.end()), c.started) << c.what;
  }
  // The last case has already deleted the variable, so this call finds none.
  EXPECT_EQ(BootNext(nullptr, 0), EFI_SUCCESS) << "no BootNext";
}

TEST_F(BootLoopTasks, BootOrderSkipsMissingAndInactiveOptionsAndHandsASuccessToTheBootMenu) {
  AddFileOption(1, "One.efi");
  AddFileOption(2, "Failing.efi");
  AddFileOption(3, "Three.efi");
  AddFileOption(4, "One.efi", 0);
  AddFileOption(5, "Menu.efi", LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP);
  SetGlobal(u"BootMenu", {5, 0});
  // 3 comes back with success: the menu runs, then 7 (missing), 4 (inactive), 2 (fails) and 1 follow.
  SetGlobal(u"BootOrder", {3, 0, 7, 0, 4, 0, 2, 0, 1, 0, 0xAA});
  // The 11 bytes hold five whole numbers, and the trailing 0xAA is half a number that must be
  // ignored.
  EXPECT_EQ(BootOrder(nullptr, 0), EFI_SUCCESS);
  // One succeeds as well, so the menu comes up a second time after it. Failing returns an error
  // and brings up no menu.
  EXPECT_EQ(Started(), (std::vector<std::string>{"Three", "Menu", "Failing", "One", "Menu"}));
}

TEST_F(BootLoopTasks, BootOrderReportsAMissingVariableAndIgnoresAShortOne) {
  EXPECT_EQ(BootOrder(nullptr, 0), EFI_NOT_FOUND);
  SetGlobal(u"BootOrder", {1});
  // Option 1 exists so that reading the single byte as the number 1 would show up as a start of
  // One.
  AddFileOption(1, "One.efi");
  EXPECT_EQ(BootOrder(nullptr, 0), EFI_SUCCESS);
  EXPECT_TRUE(Started().empty());
}

TEST_F(BootLoopTasks, TheBootMenuTaskBootsTheBootMenuOptionWhenThereIsOne) {
  // Neither the variable nor the option exists yet. The single "Menu" expected at the end also
  // proves that this call started nothing.
  EXPECT_EQ(BootMenu(nullptr, 0), EFI_SUCCESS);
  AddFileOption(5, "Menu.efi", LOAD_OPTION_ACTIVE | LOAD_OPTION_CATEGORY_APP);
  SetGlobal(u"BootMenu", {5, 0});
  EXPECT_EQ(BootMenu(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(Started(), std::vector<std::string>{"Menu"});
}

TEST_F(BootLoopTasks, TheRecoveryStepBootsTheRecoveryOptionOnlyInRecoveryMode) {
  // The option and its variable are in place for both halves of the test, so the boot mode is the
  // only difference between them.
  AddFileOption(6, "One.efi");
  SetGlobal(u"Recovery", {6, 0});
  mBootMode = BOOT_WITH_FULL_CONFIGURATION;
  RecoveryStep();
  EXPECT_TRUE(Started().empty());
  mBootMode = BOOT_IN_RECOVERY_MODE;
  RecoveryStep();
  EXPECT_EQ(Started(), std::vector<std::string>{"One"});
}

TEST_F(BootLoopTasks, ConnectDevicesConnectsEverythingOnlyWhenAskedTo) {
  CONNECT_DEVICES_CONTEXT context = {};
  for (UINT32 mode : {BOOT_WITH_FULL_CONFIGURATION, BOOT_WITH_MINIMAL_CONFIGURATION, BOOT_ON_S4_RESUME}) {
    context.BootMode = mode;
    EXPECT_EQ(ConnectDevices(&context, sizeof(context)), EFI_SUCCESS);
  }
  // The root counts as started once the driver runs on it, so an empty list means that not even
  // the first level was connected.
  EXPECT_TRUE(tree.Started().empty()) << "the boot modes' lists are empty on this board";
  context.ConnectAll = true;
  EXPECT_EQ(ConnectDevices(&context, sizeof(context)), EFI_SUCCESS);
  // The partition gets its handle only when the driver starts on the disk, so finding it proves
  // that the root, controller and disk were all connected.
  EXPECT_NE(tree.HandleAt(kEsp), nullptr);
}

TEST_F(BootLoopTasks, DriverOrderStartsTheActiveDriverOptionsInItsOrder) {
  // The braced list needs tuples of one type, hence 0u for the inactive option.
  for (auto [number, file, attributes] : {std::tuple{1, u"\\One.efi", LOAD_OPTION_ACTIVE},
                                          std::tuple{2, u"\\Three.efi", LOAD_OPTION_ACTIVE},
                                          std::tuple{3, u"\\Menu.efi", 0u}}) {
    const auto path = boot_test::PathOf(std::string(kEsp) + "/" + std::string(file, file + std::char_traits<char16_t>::length(file)));
    LoadOptionRecord* record = nullptr;
    // Called directly because AddOption of the fixture makes boot options only.
    ASSERT_EQ(CreateLoadOption(static_cast<UINT16>(number), LOAD_OPTION_TYPE_DRIVER, attributes, u"Driver",
                               emulator::path_bytes::View(path), 0, nullptr, &record),
              EFI_SUCCESS);
  }
  // 3 is inactive, 9 is missing, and the odd last byte names nothing.
  SetGlobal(u"DriverOrder", {2, 0, 3, 0, 9, 0, 1, 0, 2});
  EXPECT_EQ(ConnectDrivers(nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(Started(), (std::vector<std::string>{"Three", "One"}));
  SetGlobal(u"DriverOrder", {1});
  EXPECT_EQ(ConnectDrivers(nullptr, 0), EFI_SUCCESS);
  // A one-byte variable names no driver, so the count stays at the two starts from before.
  EXPECT_EQ(Started().size(), 2u);
}

}  // namespace
