// A first boot from an empty store: the default options are created from the
// default table, then the BootOrder task boots them in order. The class
// options find the disks present: the SATA disk through "ATA HDD0:", a USB
// stick before it through "USB HDD:", and "CD-ROM:" tries USB CDs before
// ATAPI CDs. Every loader returns, so the order of the attempts shows.
#include <gtest/gtest.h>

#include "core/console_device_tasks.h"
#include "devices/platform_boot_configuration.h"
#include "options/load_option_list.h"
#include "options/load_option_lists.h"
#include "options/variable_access.h"
#include "tests/bootmanager/devices/provider_fixture.h"

namespace {

using namespace provider_test;

constexpr char16_t kDefaultFile[] = u"\\EFI\\BOOT\\BOOTX64.EFI";
constexpr char kSataDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)";
constexpr char kSataCd[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)";
constexpr char kUsbStick[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr char kUsbCd[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)";
constexpr char kPartition[] = "/HD(1,MBR,0x12345678,0x800,0x1000)";

class FirstBoot : public ::testing::Test, public ProviderFixture {
 protected:
  FirstBoot() {
    for (const char* program : {"SataLoader", "SataCdLoader", "UsbLoader", "UsbCdLoader"})
      Program(program, EFI_LOAD_ERROR);
    tree.Add("PciRoot(0x0)/Pci(0x1F,0x2)");
    devices.UsbHostController("PciRoot(0x0)/Pci(0x14,0x0)", 3);
  }
  void Disk(const std::string& path, const char* program) {
    tree.AddFileSystem(path + kPartition, {{kDefaultFile, program}});
  }
  // The defaults of a first boot, then one pass of the BootOrder task.
  void Boot() {
    bootmanager::ReadPlatformBootConfiguration();
    bootmanager::mSystemConfiguration.UefiBootEnabled = 1;
    ASSERT_TRUE(bootmanager::BootOrderWasMissing());
    bootmanager::BuildDefaultBootOptions();
    bootmanager::BootOrder(nullptr, 0);
  }
  std::u16string Description(UINT16 number) {
    bootmanager::LoadOptionRecord* option = nullptr;
    if (EFI_ERROR(bootmanager::FindBootOption(number, &option))) return u"";
    return std::u16string(reinterpret_cast<const char16_t*>(option->Description));
  }
  std::u16string LastBootCurrent() {
    const emulator::Variable* v = platform.Variables().Find(u"LastBootCurrent", EFI_GLOBAL_VARIABLE_GUID);
    if (v == nullptr || v->data.size() < 2) return u"";
    return Description(static_cast<UINT16>(v->data[0] | (v->data[1] << 8)));
  }
};

TEST_F(FirstBoot, TheSataDiskBootsThroughAtaHdd0) {
  devices.AtaDrive(kSataDisk, "WDC WD10EZEX");
  Disk(kSataDisk, "SataLoader");
  Boot();
  ASSERT_EQ(Started(), std::vector<std::string>{"SataLoader"});
  EXPECT_EQ(LastBootCurrent(), u"ATA HDD0:");
}

TEST_F(FirstBoot, AUsbStickBootsFirstThroughUsbHdd) {
  devices.AtaDrive(kSataDisk, "WDC WD10EZEX");
  Disk(kSataDisk, "SataLoader");
  devices.UsbStick(kUsbStick, UsbKind::HardDisk);
  Disk(kUsbStick, "UsbLoader");
  Boot();
  EXPECT_EQ(Started(), (std::vector<std::string>{"UsbLoader", "SataLoader"}));
}

TEST_F(FirstBoot, CdRomTriesTheUsbCdBeforeTheAtapiCd) {
  devices.AtaDrive(kSataCd, "HL-DT-ST DVDRAM", true);
  Disk(kSataCd, "SataCdLoader");
  devices.UsbStick(kUsbCd, UsbKind::CdDvd);
  Disk(kUsbCd, "UsbCdLoader");
  Boot();
  // Only "CD-ROM:" in the order.
  UINT16 cdrom = 0xFFFF;
  for (UINT16 n = 0; n < 32; ++n)
    if (Description(n) == u"CD-ROM:") cdrom = n;
  ASSERT_NE(cdrom, 0xFFFF);
  const size_t before = Started().size();
  ASSERT_EQ(bootmanager::WriteGlobalVariable(u"BootOrder", 7, sizeof(cdrom), &cdrom), EFI_SUCCESS);
  bootmanager::BootOrder(nullptr, 0);
  const std::vector<std::string> started = Started();
  EXPECT_EQ(std::vector<std::string>(started.begin() + before, started.end()),
            (std::vector<std::string>{"UsbCdLoader", "SataCdLoader", "UsbCdLoader", "SataCdLoader"}))
      << "both groups of the CD-ROM class name the two member classes";
}

}  // namespace
