// Debian's Linux booted through BootManagerDriver on OVMF: the default
// "ATA HDD0:" option starts systemd-boot from the SATA disk's EFI system
// partition, systemd-boot starts the cloud kernel, and the test initramfs
// (firmware/scripts/linux_init.sh) prints on the serial console what
// efibootmgr, efivar and dmidecode show and the ACPI tables Linux found,
// then switches the machine off, or reboots it after a request it was given
// in its variable "LinuxTestAction". The images are the platform image with
// the report loader also under the "Setup" option's file name. A USB
// keyboard on an xHCI controller gives the machine a console input.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "firmware/tools/variable_store_file.h"
#include "tests/firmware/linux_console.h"
#include "tests/firmware/loader_report.h"
#include "tests/firmware/qemu_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using firmware::StoredVariable;

constexpr int kLoaderExit = 33;  // isa-debug-exit with the loader's code 0x10
const char kPowerOff[] = "==== LINUX POWER OFF";
const firmware::Guid kActionVendor = *firmware::ParseGuid("5B0A6AE2-7E6C-4C4D-9F1E-3A8D2B6C4E17");

struct LinuxBoot {
  qemu_test::QemuResult result;
  qemu_test::LinuxConsole console;
  std::vector<qemu_test::LoaderReport> reports;
};

// Boots from a fresh store (with the initramfs' request, if any) until Linux
// switches the machine off or the report loader ends it. The first boot from
// an empty store resets once, and a request reboots once more.
LinuxBoot Boot(const std::string& name, const std::string& action) {
  const std::string folder = qemu_test::MakeRunFolder(name);
  std::ifstream in(QEMU_STOCK_VARS, std::ios::binary);
  const Bytes stock(std::istreambuf_iterator<char>(in), {});
  std::vector<StoredVariable> variables;
  if (!action.empty()) variables.push_back({kActionVendor, u"LinuxTestAction", 7, Bytes(action.begin(), action.end())});
  Bytes file;
  std::string error;
  EXPECT_TRUE(firmware::WriteVariableStore(stock, variables, &file, &error)) << error;
  qemu_test::QemuRun run;
  run.code = QEMU_LINUX_CODE;
  run.vars = folder + "/vars.fd";
  std::ofstream(run.vars, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
  run.debug_log = folder + "/debug.log";
  run.serial_log = folder + "/serial.log";
  run.args = {"-drive", std::string("id=disk,if=none,format=raw,snapshot=on,file=") + QEMU_LINUX_DISK,
              "-device", "ide-hd,drive=disk,bus=ide.0", "-device", "qemu-xhci", "-device", "usb-kbd"};
  run.max_boots = 4;
  run.limit_seconds = 240;
  run.stop_marker = kPowerOff;
  LinuxBoot boot;
  boot.result = qemu_test::RunQemu(run);
  boot.console = qemu_test::ParseLinuxConsole(boot.result.serial_log);
  boot.reports = qemu_test::ParseLoaderReports(boot.result.debug_log);
  return boot;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(QemuLinuxBoot, LinuxSeesTheDefaultOptionsTheBootedOneSmbiosAndAcpi) {
  const LinuxBoot boot = Boot("linux-first-boot", "");
  ASSERT_FALSE(boot.result.timed_out) << "boots: " << boot.result.boots;
  ASSERT_NE(boot.result.serial_log.find(kPowerOff), std::string::npos) << boot.result.serial_log;

  // The default options as efibootmgr shows them: number, active mark,
  // description and path, and the order.
  const std::vector<std::string>& options = boot.console.Section("efibootmgr");
  const char* const kOptions[] = {
      "Boot0000  Setup\tFvFile(721c8b66-426c-4e86-8e99-3457c46ab0b9)",
      "Boot0001  Boot Menu\tFvFile(86488440-41bb-42c7-93ac-450fbf7766bf)",
      "Boot0002  Diagnostic Splash\tFvFile(a7d8d9a6-6ab0-4aeb-ad9d-163e59a7a380)",
      "Boot0003* USB HDD:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,33e821aaaf33bc4789bd419f88c50803)",
      "Boot0004* USB CD:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,86701296aa5a7848b66cd49dd3ba6a55)",
      "Boot0005* USB FDD:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,6ff015a28830b543a8b8641009461e49)",
      "Boot0006* ATAPI CD:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,aea2090adfde214e8b3a5e471856a354)",
      "Boot0007* CD-ROM:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,be9d0102e211f3489efa0b983c96839b)",
      "Boot0008* ATA HDD0:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,91af625956449f41a7b91f4f892ab0f600)",
      "Boot0009* ATA HDD1:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,91af625956449f41a7b91f4f892ab0f601)",
      "Boot000E* Other HDD:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,91af625956449f41a7b91f4f892ab0f609)",
      "Boot000F* Internal Shell\tFvFile(c57ad6b7-0515-40a8-9d21-551652854e37)",
      "Boot0010* PCI LAN:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,78a84aaf2b2afc4ea79cf5cc8f3d3803)",
      "Boot0011* IDER BOOT CDROM\tPciRoot(0x0)/Pci(0x16,0x2)/Ata(0,1,0)",
      "Boot0012* IDER BOOT Floppy\tPciRoot(0x0)/Pci(0x16,0x2)/Ata(0,0,0)",
      "Boot0013* ATA HDD:\tVenMsg(bc7838d2-0f82-4d60-8316-c068ee79d25b,91af625956449f41a7b91f4f892ab0f6)",
      "Boot0014  MEBx Hot Key\tFvFile(ac6fd56a-3d41-4efd-a1b9-870293811a28)",
      "Boot0015  CIRA Hot Key\tFvFile(ea9e92e1-22ef-4b5f-a5ee-1317b1e77b10)",
  };
  for (const char* option : kOptions) EXPECT_TRUE(Contains(options, option)) << option;
  EXPECT_TRUE(Contains(options, "BootOrder: 0000,0001,0002,0003,0004,0005,0006,0008,0009,000A,000B,000C,000D,000E,000F,0010"));
  // The disk's option booted: the first active one in the order with a device behind it.
  EXPECT_TRUE(Contains(options, "BootCurrent: 0008"));
  EXPECT_EQ(boot.console.Section("bootcurrent"), (std::vector<std::string>{"0800"}));

  // PlatformDataDriver's SMBIOS structures, beside OVMF's from QEMU.
  const std::vector<std::string>& dmi = boot.console.Section("dmidecode");
  for (const char* text : {"Vendor: Corvane Technologies Ltd.", "Product Name: Corvane PC-1000", "Family: Corvane PC",
                           "Product Name: CVPC-1000", "Version: FAB-0", "String 1: Corvane PC-1000 reference platform",
                           "Manufacturer: Corvane Power Systems",
                           // From the BIOS version file of the platform image.
                           "Version: CVPC1000.86C.0043.R01.2406101530", "Release Date: 06/10/24"})
    EXPECT_TRUE(Contains(dmi, text)) << text;
  for (const char* type : {"DMI type 2,", "DMI type 8,", "DMI type 9,", "DMI type 11,", "DMI type 22,"})
    EXPECT_TRUE(Contains(dmi, type)) << type;

  // ACPI: QEMU's FADT with profile 2 (byte 45), QEMU's DSDT, and the
  // reference DSDT changed and published as an SSDT, its TZ00 thermal
  // objects hidden under X names beside the kept ones of TZ01.
  const qemu_test::LinuxAcpiTable* fadt = boot.console.Table("FACP");
  ASSERT_NE(fadt, nullptr);
  ASSERT_GE(fadt->bytes.size(), 46u);
  EXPECT_EQ(fadt->bytes[45], 2);
  const qemu_test::LinuxAcpiTable* dsdt = boot.console.Table("DSDT");
  ASSERT_NE(dsdt, nullptr);
  EXPECT_EQ(dsdt->oem_table_id, "BXPC");
  const qemu_test::LinuxAcpiTable* reference = boot.console.Table("SSDT", "REFBOARD");
  ASSERT_NE(reference, nullptr);
  ASSERT_EQ(reference->bytes.size(), reference->size);
  for (const char* name : {"AC0", "AL0", "AC1", "AL1", "TC1", "TC2", "PSV", "PSL", "TSP"}) {
    EXPECT_EQ(qemu_test::CountName(reference->bytes, std::string("X") + name), 1) << name;
    EXPECT_EQ(qemu_test::CountName(reference->bytes, std::string("_") + name), 1) << name;
  }

  // The console device variables and the supported OS indications. This
  // machine has one console of each kind: the USB keyboard, the display.
  const std::vector<std::string>& variables = boot.console.Section("efivar");
  for (const char* name : {"ConInDev", "ConOutDev", "ErrOutDev", "OsIndicationsSupported"})
    EXPECT_TRUE(Contains(variables, std::string("8be4df61-93ca-11d2-aa0d-00e098032b8c-") + name)) << name;
  std::map<std::string, std::string> consoles;
  for (const std::string& line : boot.console.Section("consoles")) {
    const size_t space = line.find(' ');
    consoles[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
  }
  EXPECT_FALSE(consoles["ConInDev"].empty());
  EXPECT_EQ(consoles["ConInDev"], consoles["ConIn"]);
  EXPECT_FALSE(consoles["ConOutDev"].empty());
  EXPECT_EQ(consoles["ConOutDev"], consoles["ConOut"]);
  EXPECT_EQ(consoles["ErrOutDev"], consoles["ConOutDev"]);
}

TEST(QemuLinuxBoot, BootNextWrittenByEfibootmgrTakesTheNextBoot) {
  const LinuxBoot boot = Boot("linux-boot-next", "bootnext");
  ASSERT_EQ(boot.result.exit_status, kLoaderExit) << boot.result.serial_log;
  EXPECT_TRUE(Contains(boot.console.Section("request"), "BootNext: 000F"));
  ASSERT_EQ(boot.reports.size(), 1u);
  const qemu_test::ReportedVariable* current = boot.reports[0].Global("BootCurrent");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->data, (Bytes{0x0F, 0x00}));
  EXPECT_EQ(boot.reports[0].Global("BootNext"), nullptr) << "taken once";
}

TEST(QemuLinuxBoot, AFirmwareSetupRequestBootsTheSetupOptionBeforeBootNext) {
  const LinuxBoot boot = Boot("linux-firmware-setup", "setup");
  ASSERT_EQ(boot.result.exit_status, kLoaderExit) << boot.result.serial_log;
  EXPECT_EQ(boot.console.Section("request"), (std::vector<std::string>{"0100000000000000"}));
  EXPECT_TRUE(Contains(boot.console.Section("bootnext"), "BootNext: 000F"));
  // The report loader started first as "Setup", an application-category
  // option, which starts without "BootCurrent" (the shell's option would
  // have set it) and before "BootNext" was taken.
  ASSERT_EQ(boot.reports.size(), 1u);
  const qemu_test::LoaderReport& setup = boot.reports[0];
  EXPECT_EQ(setup.Global("BootCurrent"), nullptr);
  const qemu_test::ReportedVariable* bios_setup = setup.Global("BiosSetup");
  ASSERT_NE(bios_setup, nullptr);
  EXPECT_EQ(bios_setup->data, (Bytes{0x00, 0x00})) << "Boot0000, \"Setup\"";
  EXPECT_EQ(setup.Global("OsIndications"), nullptr) << "the request is taken once";
  const qemu_test::ReportedVariable* next = setup.Global("BootNext");
  ASSERT_NE(next, nullptr) << "still waiting for its turn";
  EXPECT_EQ(next->data, (Bytes{0x0F, 0x00}));
}

}  // namespace
