// A hotkey on Debian's OVMF: during the hotkey window of a first boot from
// an empty store ("Timeout" 3), F5 typed through QEMU's monitor takes the
// "Boot Menu" hotkey, whose option (Boot0001, an application) names the
// firmware-volume file that the report loader stands in for. The key is
// typed over and over from QEMU's start, so that the slow TCG boot sees it
// whenever it polls; once the hotkey is taken, later strokes change nothing.
//
// The keyboard is a USB keyboard on the xHCI at 00:14.0, found through the
// "UsbHID(...)" default of "ConIn": the board tables' PS/2 path runs through
// an ISA node, Acpi(PNP0A05,0), that QEMU's PS/2 keyboard path
// (PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)) does not have.
#include <gtest/gtest.h>

#include "firmware/tools/guid.h"
#include "tests/firmware/loader_report.h"
#include "tests/firmware/qemu_machine.h"
#include "tests/firmware/qemu_store.h"

namespace {

using Bytes = std::vector<uint8_t>;

// FvFile(86488440-41BB-42C7-93AC-450FBF7766BF), the "Boot Menu" file, and the end node.
Bytes BootMenuFilePath() {
  const firmware::Guid guid = *firmware::ParseGuid("86488440-41BB-42C7-93AC-450FBF7766BF");
  Bytes path = {0x04, 0x06, 0x14, 0x00};
  path.insert(path.end(), guid.bytes.begin(), guid.bytes.end());
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return path;
}

TEST(QemuHotkey, F5DuringTheHotkeyWindowOfAFirstBootStartsTheBootMenuOption) {
  const std::string folder = qemu_test::MakeRunFolder("hotkey-f5");
  qemu_test::QemuRun run;
  run.code = QEMU_PATCHED_CODE;
  run.vars = qemu_test::CopyStockStore(folder);
  run.debug_log = folder + "/debug.log";
  run.args = {"-device", "qemu-xhci,id=xhci,bus=pcie.0,addr=0x14", "-device", "usb-kbd,bus=xhci.0"};
  run.keys = {"f5"};
  run.monitor_socket = folder + "/monitor";
  ASSERT_LT(run.monitor_socket.size(), 108u) << "too long for a Unix socket path";
  run.max_boots = 3;
  run.limit_seconds = 150;
  const qemu_test::QemuResult result = qemu_test::RunQemu(run);
  ASSERT_EQ(result.exit_status, qemu_test::kLoaderExit) << "boots: " << result.boots;
  const std::vector<qemu_test::LoaderReport> reports = qemu_test::ParseLoaderReports(result.debug_log);
  ASSERT_EQ(reports.size(), 1u);
  const qemu_test::LoaderReport& report = reports[0];

  // Without the key the boot ends in the "Internal Shell" option, the same
  // loader under another file name.
  EXPECT_EQ(report.file_path, BootMenuFilePath());
  EXPECT_TRUE(report.DeviceHasNode({0x04, 0x07})) << "not loaded from a firmware volume";
  const qemu_test::ReportedVariable* option = report.Global("Boot0001");
  ASSERT_NE(option, nullptr);
  const Bytes description = qemu_test::Ucs2("Boot Menu", true);
  ASSERT_GE(option->data.size(), 6 + description.size());
  EXPECT_EQ(Bytes(option->data.begin() + 6, option->data.begin() + 6 + description.size()), description);
  ASSERT_NE(report.Global("Timeout"), nullptr);
  EXPECT_EQ(report.Global("Timeout")->data, qemu_test::U16(3));
  // An application is started as itself, not prepared as a boot.
  EXPECT_EQ(report.Global("BootCurrent"), nullptr);
}

}  // namespace
