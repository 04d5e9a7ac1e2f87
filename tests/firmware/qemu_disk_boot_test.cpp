// Boots of an installed operating system from a SATA disk on Debian's OVMF:
// the report loader sits on the disk's EFI system partition (made by
// make_disk.sh with fixed GUIDs) and is named by a Boot#### option first in
// "BootOrder", by a short-form hard-drive path or by the disk's full path.
// The disk is QEMU's q35 AHCI port 0 at 00:1F.2, opened as a snapshot so
// that runs never share a writable image.
#include <gtest/gtest.h>

#include "tests/firmware/loader_report.h"
#include "tests/firmware/qemu_machine.h"
#include "tests/firmware/qemu_store.h"

namespace {

using namespace qemu_test;

const char kPartitionGuid[] = "3F1E2D4C-5B6A-4978-8695-A4B3C2D1E0F9";  // make_disk.sh's default
constexpr uint64_t kPartitionStart = 2048;
constexpr uint64_t kPartitionBlocks = 32 * 1024 * 1024 / 512;

Bytes U64(uint64_t v) { return Cat({U32(static_cast<uint32_t>(v)), U32(static_cast<uint32_t>(v >> 32))}); }

// HD(1,GPT,<partition GUID>,0x800,0x10000)
Bytes HardDrive() {
  const firmware::Guid guid = *firmware::ParseGuid(kPartitionGuid);
  return Node(4, 1, Cat({U32(1), U64(kPartitionStart), U64(kPartitionBlocks), Bytes(guid.bytes.begin(), guid.bytes.end()),
                         {0x02, 0x02}}));
}
// PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0): QEMU's directly attached port 0.
Bytes SataDisk() {
  return Cat({Node(2, 1, Cat({U32(0x0A0341D0), U32(0)})), Node(1, 1, {0x02, 0x1F}),
              Node(3, 0x12, Cat({U16(0), U16(0xFFFF), U16(0)}))});
}
Bytes LoaderFile() { return Node(4, 4, qemu_test::Ucs2("\\EFI\\TEST\\LOADER.EFI", true)); }
struct Case {
  const char* what;
  const char* folder;
  Bytes path;
};

class QemuDiskBoot : public testing::TestWithParam<Case> {};

TEST_P(QemuDiskBoot, TheInstalledOsOptionFirstInBootOrderStartsTheLoaderFromTheDisk) {
  const Case& c = GetParam();
  const std::string folder = qemu_test::MakeRunFolder(c.folder);
  qemu_test::QemuRun run;
  run.code = QEMU_PATCHED_CODE;
  run.vars = qemu_test::WriteStore(folder, {Global("Boot0001", LoadOption(1, "Installed OS", c.path, "disk")),
                                            Global("BootOrder", U16(0x0001))});
  run.debug_log = folder + "/debug.log";
  run.args = {"-drive", std::string("id=disk,if=none,format=raw,snapshot=on,file=") + QEMU_DISK_IMAGE,
              "-device", "ide-hd,drive=disk,bus=ide.0"};
  run.max_boots = 3;
  run.limit_seconds = 120;
  const qemu_test::QemuResult result = qemu_test::RunQemu(run);
  ASSERT_EQ(result.exit_status, kLoaderExit) << c.what << ", boots: " << result.boots;
  const std::vector<qemu_test::LoaderReport> reports = qemu_test::ParseLoaderReports(result.debug_log);
  ASSERT_EQ(reports.size(), 1u) << c.what;
  EXPECT_EQ(reports[0].load_options, qemu_test::Ucs2("disk", false)) << c.what;
  const qemu_test::ReportedVariable* current = reports[0].Global("BootCurrent");
  ASSERT_NE(current, nullptr) << c.what;
  EXPECT_EQ(current->data, U16(0x0001)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, QemuDiskBoot,
    testing::Values(Case{"short-form HD() path", "disk-short-form", Cat({HardDrive(), LoaderFile(), End()})},
                    Case{"full path from the root bridge", "disk-full-path",
                         Cat({SataDisk(), HardDrive(), LoaderFile(), End()})}),
    [](const testing::TestParamInfo<Case>& info) {
      return info.index == 0 ? std::string("ShortFormHardDrivePath") : std::string("FullPath");
    });

}  // namespace
