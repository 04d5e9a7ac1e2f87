/*
 * Drives the ways of installing legacy option ROMs (one device, a list, a class table, saved
 * paths, everything at once) against a model of the legacy BIOS that records its calls. The
 * fixture sets up three PCI devices, two of them with a child that appears only once its
 * controller is connected. Most tests run the legacy initialisation first; two leave it out to
 * show what happens without it. The checks read the recorded calls and mOptionRomsShadowed, the
 * state that decides whether later installs still have work to do.
 */
#include <gtest/gtest.h>

#include <string>

#include "devices/option_rom_lists.h"
#include "legacy/legacy_bios.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "tests/bootmanager/legacy/legacy_fixture.h"

namespace {

using namespace bootmanager;
using legacy_test::LegacyFixture;

const std::string kSata = "PciRoot(0x0)/Pci(0x1F,0x2)";
const std::string kLan = "PciRoot(0x0)/Pci(0x19,0x0)";
const std::string kGraphics = "PciRoot(0x0)/Pci(0x2,0x0)";

class OptionRomTest : public LegacyFixture {
 protected:
  OptionRomTest() {
    // The two numbers are PCI base class and subclass: 0x01 is mass storage, 0x02 network and 0x03
    // display. Shadowing all ROMs connects the first two kinds and not the third, so changing a
    // class here changes which children the tests below find.
    devices.Pci(kSata, 0x01, 0x06);
    devices.Pci(kLan, 0x02, 0x00);
    devices.Pci(kGraphics, 0x03, 0x00);
    // The children are only declared here. They have no handle until their controller is
    // connected, which makes HandleAt a probe for whether a connect took place.
    tree.Add(kSata + "/Sata(0x0,0xFFFF,0x0)");
    tree.Add(kGraphics + "/AcpiAdr(0x80010100)");
  }
  // The legacy BIOS has to be installed before LegacyInit looks for it. A failed ASSERT leaves
  // only this helper, and the test that called it runs on.
  void Initialize() {
    csm.Install();
    ASSERT_EQ(LegacyInit(nullptr, 0), EFI_SUCCESS);
  }
  // An empty image is filled with 0x200 bytes of 0x55, so a test that sets only flags or statuses
  // still has a ROM with a first byte it can recognise.
  EFI_HANDLE WithRom(const std::string& path, emulator::PciRom rom = {}) {
    EFI_HANDLE handle = PciHandle(path);
    if (rom.image.empty()) rom.image.assign(0x200, 0x55);
    csm.SetPciRom(handle, rom);
    return handle;
  }
  emulator::path_bytes::Bytes Path(const std::string& text) { return boot_test::PathOf(text); }
};

TEST_F(OptionRomTest, InstallsTheRomTheLegacyBiosFoundForThePciDeviceOnThePath) {
  Initialize();
  emulator::PciRom rom;
  rom.flags = 0x3;
  rom.shadowed_size = 0x9000;
  EFI_HANDLE sata = WithRom(kSata, rom);
  // The path goes one node beyond the controller, so the install has to find the PCI device on the
  // way. The handle in the recorded call is the controller's.
  const auto path = Path(kSata + "/Sata(0x0,0xFFFF,0x0)");
  VOID* image = nullptr;
  UINT32 shadowed = 0;
  ASSERT_EQ(InstallLegacyOptionRom(emulator::path_bytes::View(path), &image, &shadowed), EFI_SUCCESS);

  ASSERT_EQ(csm.InstallPciRomCalls().size(), 1u);
  const emulator::RomInstall& call = csm.InstallPciRomCalls()[0];
  EXPECT_EQ(call.handle, sata);
  EXPECT_FALSE(call.rom_image_given);
  EXPECT_EQ(call.flags, 0x3u);
  EXPECT_FALSE(call.disk_numbers_given);
  EXPECT_EQ(shadowed, 0x9000u);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(static_cast<UINT8*>(image)[0], 0x55);
  EXPECT_TRUE(csm.Low().LockedWrites().empty());
}

// check_status answers whether the device has a ROM, install_status answers the install itself. A
// failing check therefore gives 0 installs, a failing install gives 1.
struct InstallCase {
  const char* what;
  bool initialized;
  bool null_path;
  std::string path;
  EFI_STATUS check_status;
  EFI_STATUS install_status;
  EFI_STATUS expected;
  size_t installs;
};

TEST_F(OptionRomTest, RefusalsAndFailuresAreReturned) {
  const InstallCase kCases[] = {
      {"null path", true, true, "", EFI_SUCCESS, EFI_SUCCESS, EFI_INVALID_PARAMETER, 0},
      {"no PCI device on the path", true, false, "PciRoot(0x0)/Pci(0x1D,0x0)", EFI_SUCCESS, EFI_SUCCESS,
       EFI_NOT_FOUND, 0},
      {"the device has no legacy ROM", true, false, kSata, EFI_UNSUPPORTED, EFI_SUCCESS, EFI_UNSUPPORTED, 0},
      {"the legacy BIOS cannot install it", true, false, kSata, EFI_SUCCESS, EFI_OUT_OF_RESOURCES,
       EFI_OUT_OF_RESOURCES, 1},
  };
  Initialize();
  for (const InstallCase& c : kCases) {
    SCOPED_TRACE(c.what);
    emulator::PciRom rom;
    rom.check_status = c.check_status;
    rom.install_status = c.install_status;
    // The ROM goes to the same SATA handle in each round, so the statuses of this case take the
    // place of those of the case before.
    WithRom(kSata, rom);
    const size_t before = csm.InstallPciRomCalls().size();
    const auto path = Path(c.null_path ? kSata : c.path);
    VOID* image = nullptr;
    EXPECT_EQ(InstallLegacyOptionRom(c.null_path ? nullptr : emulator::path_bytes::View(path), &image, nullptr),
              c.expected);
    // The recorded calls pile up over the loop, so only the difference belongs to this case.
    EXPECT_EQ(csm.InstallPciRomCalls().size() - before, c.installs);
    EXPECT_EQ(image, nullptr);
  }
}

TEST_F(OptionRomTest, NothingIsInstalledBeforeTheLegacyInitialisation) {
  csm.Install();
  WithRom(kSata);
  const auto path = Path(kSata);
  // The device has a ROM and the legacy BIOS is there, but LegacyInit has not run. The refusal
  // comes before the BIOS is even asked about the device.
  EXPECT_EQ(InstallLegacyOptionRom(emulator::path_bytes::View(path), nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(csm.CheckPciRomCalls().empty());
}

TEST_F(OptionRomTest, ShadowingAllConnectsStorageAndNetworkDevicesAndThenSkipsSingleInstalls) {
  Initialize();
  WithRom(kSata);
  ASSERT_EQ(ShadowAllOptionRoms(), EFI_SUCCESS);
  EXPECT_EQ(csm.ShadowAllCalls(), 1u);
  EXPECT_TRUE(mOptionRomsShadowed);
  // Mass storage and network got their children; the display did not.
  EXPECT_NE(tree.HandleAt(kSata + "/Sata(0x0,0xFFFF,0x0)"), nullptr);
  EXPECT_EQ(tree.HandleAt(kGraphics + "/AcpiAdr(0x80010100)"), nullptr);

  EXPECT_EQ(ShadowAllOptionRoms(), EFI_SUCCESS);
  EXPECT_EQ(csm.ShadowAllCalls(), 1u);
  static const CONNECT_LIST_ENTRY kList[] = {{u"PciRoot(0x0)/Pci(0x1F,0x2)"}, {nullptr}};
  static const PCI_CLASS_ROM_ENTRY kClasses[] = {{u"PciRoot(0x0)", 0xFF, 0xFF}, {nullptr, 0, 0}};
  // The list names the SATA controller, which has a ROM, yet no check call is recorded: with
  // everything shadowed, both functions succeed without asking the legacy BIOS. Both tables end at
  // an entry with a null path.
  EXPECT_EQ(InstallOptionRomsForList(kList), EFI_SUCCESS);
  EXPECT_EQ(InstallOptionRomsByPciClass(kClasses), EFI_SUCCESS);
  EXPECT_TRUE(csm.CheckPciRomCalls().empty());
}

TEST_F(OptionRomTest, AFailedShadowingIsReturnedAndTriedAgain) {
  Initialize();
  csm.shadow_all_status = EFI_DEVICE_ERROR;
  EXPECT_EQ(ShadowAllOptionRoms(), EFI_DEVICE_ERROR);
  // The flag stays false after a failure, which lets the next call reach the legacy BIOS again.
  // The count of 2 includes the failed attempt.
  EXPECT_FALSE(mOptionRomsShadowed);
  csm.shadow_all_status = EFI_SUCCESS;
  EXPECT_EQ(ShadowAllOptionRoms(), EFI_SUCCESS);
  EXPECT_EQ(csm.ShadowAllCalls(), 2u);
}

TEST_F(OptionRomTest, WithoutALegacyBiosShadowingOnlyConnects) {
  EXPECT_EQ(ShadowAllOptionRoms(), EFI_SUCCESS);
  EXPECT_EQ(csm.ShadowAllCalls(), 0u);
  // Nothing was shadowed, so the flag stays false, while the SATA child shows that connecting does
  // not depend on a legacy BIOS.
  EXPECT_FALSE(mOptionRomsShadowed);
  EXPECT_NE(tree.HandleAt(kSata + "/Sata(0x0,0xFFFF,0x0)"), nullptr);
}

TEST_F(OptionRomTest, SavedDevicesAreAllTriedAndOneFailureIsADeviceError) {
  Initialize();
  WithRom(kSata);
  WithRom(kLan);
  // The middle instance names a device that is not there.
  const std::string text = kSata + "," + "PciRoot(0x0)/Pci(0x1D,0x7)" + "," + kLan;
  const auto paths = Path(text);
  // A comma starts a new instance, so the text is one path with three instances. The missing
  // device does not stop the walk: the LAN ROM after it is still installed, and the result is
  // EFI_DEVICE_ERROR rather than the EFI_NOT_FOUND of a single install.
  EXPECT_EQ(InstallSavedOptionRoms(emulator::path_bytes::View(paths)), EFI_DEVICE_ERROR);
  ASSERT_EQ(csm.InstallPciRomCalls().size(), 2u);
  EXPECT_EQ(csm.InstallPciRomCalls()[0].handle, tree.HandleAt(kSata));
  EXPECT_EQ(csm.InstallPciRomCalls()[1].handle, tree.HandleAt(kLan));

  const auto good = Path(kSata + "," + kLan);
  EXPECT_EQ(InstallSavedOptionRoms(emulator::path_bytes::View(good)), EFI_SUCCESS);
  EXPECT_EQ(InstallSavedOptionRoms(nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
