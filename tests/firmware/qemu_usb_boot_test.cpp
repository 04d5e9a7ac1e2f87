// A first boot from an empty store on Debian's OVMF with a USB stick: the
// disk image of the installed-OS boots (its EFI system partition holds the
// report loader as \EFI\BOOT\BOOTX64.EFI) as a usb-storage device on a
// qemu-xhci controller at 00:14.0, the board tables' xHCI. No other disk is
// attached, so the "USB HDD:" default option (Boot0003) is the first that
// finds a device.
#include <gtest/gtest.h>

#include "tests/firmware/loader_report.h"
#include "tests/firmware/qemu_machine.h"
#include "tests/firmware/qemu_store.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What SetVariable answers on this firmware, once the end of DXE was
// signalled, for a name UEFI does not define under the EFI global GUID.
constexpr uint64_t kRefusedGlobalName = 0x8000000000000002;  // EFI_INVALID_PARAMETER

TEST(QemuUsbBoot, FirstBootFromAnEmptyStoreBootsTheStickOnTheXhciThroughTheUsbHddOption) {
  const std::string folder = qemu_test::MakeRunFolder("usb-first-boot");
  qemu_test::QemuRun run;
  run.code = QEMU_PATCHED_CODE;
  run.vars = qemu_test::CopyStockStore(folder);
  run.debug_log = folder + "/debug.log";
  run.args = {"-device", "qemu-xhci,id=xhci,bus=pcie.0,addr=0x14",
              "-drive", std::string("id=stick,if=none,format=raw,snapshot=on,file=") + QEMU_DISK_IMAGE,
              "-device", "usb-storage,bus=xhci.0,drive=stick"};
  run.max_boots = 3;
  run.limit_seconds = 150;
  const qemu_test::QemuResult result = qemu_test::RunQemu(run);
  ASSERT_EQ(result.exit_status, qemu_test::kLoaderExit) << "boots: " << result.boots;
  const std::vector<qemu_test::LoaderReport> reports = qemu_test::ParseLoaderReports(result.debug_log);
  ASSERT_EQ(reports.size(), 1u);
  const qemu_test::LoaderReport& report = reports[0];

  const qemu_test::ReportedVariable* current = report.Global("BootCurrent");
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->data, qemu_test::U16(0x0003));
  const qemu_test::ReportedVariable* option = report.Global("Boot0003");
  ASSERT_NE(option, nullptr);
  const Bytes description = qemu_test::Ucs2("USB HDD:", true);
  ASSERT_GE(option->data.size(), 6 + description.size());
  EXPECT_EQ(Bytes(option->data.begin() + 6, option->data.begin() + 6 + description.size()), description);

  // The loader came from the stick's partition: Pci(0x14,0x0)/USB(...)/HD(...).
  EXPECT_TRUE(report.DeviceHasNode({0x01, 0x01, 0x06, 0x00, 0x00, 0x14})) << "no Pci(0x14,0x0) node";
  EXPECT_TRUE(report.DeviceHasNode({0x03, 0x05})) << "no USB node";
  EXPECT_TRUE(report.DeviceHasNode({0x04, 0x01})) << "no hard-drive node";
  Bytes file = {0x04, 0x04, 0x00, 0x00};
  const Bytes name = qemu_test::Ucs2("\\EFI\\BOOT\\BOOTX64.EFI", true);
  file[2] = static_cast<uint8_t>(4 + name.size());
  file.insert(file.end(), name.begin(), name.end());
  file.insert(file.end(), {0x7F, 0xFF, 0x04, 0x00});
  EXPECT_EQ(report.file_path, file) << "not the removable-media default file";

  // The boot closed the DXE phase before it loaded the loader from the
  // stick; from then on the firmware refuses "LastBootCurrent" under the
  // global GUID, and the boot went on without it.
  EXPECT_EQ(report.Global("LastBootCurrent"), nullptr);
  ASSERT_TRUE(report.rewrite_status.has_value());
  EXPECT_EQ(*report.rewrite_status, kRefusedGlobalName);
}

}  // namespace
