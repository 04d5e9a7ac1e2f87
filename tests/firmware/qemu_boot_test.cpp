// Boots on Debian's OVMF with BootManagerDriver in place of its BDS, ending
// in the report loader, which sits in the firmware volume under the file
// name of the "Internal Shell" default option. A first boot from an empty
// store resets once (the memory-type statistics grow), so every run may take
// a second boot.
#include <gtest/gtest.h>

#include "tests/firmware/loader_report.h"
#include "tests/firmware/qemu_machine.h"
#include "tests/firmware/qemu_store.h"

namespace {

using namespace qemu_test;

const char kLoaderFile[] = "C57AD6B7-0515-40A8-9D21-551652854E37";

// FvFile(<name>): a file of the volumes the firmware dispatched from.
Bytes FvFile(const char* name) {
  const firmware::Guid guid = *firmware::ParseGuid(name);
  return Node(4, 6, Bytes(guid.bytes.begin(), guid.bytes.end()));
}
qemu_test::QemuResult Boot(const std::string& folder, const std::vector<firmware::StoredVariable>& variables) {
  qemu_test::QemuRun run;
  run.code = QEMU_PATCHED_CODE;
  run.vars = qemu_test::WriteStore(folder, variables);
  run.debug_log = folder + "/debug.log";
  run.max_boots = 3;
  run.limit_seconds = 120;
  return qemu_test::RunQemu(run);
}

Bytes Data(const qemu_test::ReportedVariable* v) { return v == nullptr ? Bytes{} : v->data; }

TEST(QemuBoot, FirstBootFromAnEmptyStoreEndsInTheInternalShellOption) {
  const std::string folder = qemu_test::MakeRunFolder("boot-first");
  const qemu_test::QemuResult result = Boot(folder, {});
  ASSERT_EQ(result.exit_status, kLoaderExit) << "boots: " << result.boots;
  const std::vector<qemu_test::LoaderReport> reports = qemu_test::ParseLoaderReports(result.debug_log);
  ASSERT_EQ(reports.size(), 1u);
  const qemu_test::LoaderReport& report = reports[0];
  EXPECT_TRUE(report.complete);
  EXPECT_EQ(Data(report.Global("BootCurrent")), U16(0x0F));
  EXPECT_EQ(Data(report.Global("LastBootCurrent")), U16(0x0F));
  // Written before the ready-to-boot signal; once it was given, the
  // firmware takes no name under the global GUID that UEFI does not define.
  ASSERT_TRUE(report.rewrite_status.has_value());
  EXPECT_EQ(*report.rewrite_status, 0x8000000000000002u);  // EFI_INVALID_PARAMETER
  ASSERT_NE(report.Global("BootOptionSupport"), nullptr);
  EXPECT_EQ(*report.Global("BootOptionSupport"), (qemu_test::ReportedVariable{6, U32(0x303)}));
  EXPECT_EQ(*report.Global("Timeout"), (qemu_test::ReportedVariable{7, U16(3)}));
  EXPECT_NE(report.Global("PlatformLangCodes"), nullptr);
  EXPECT_NE(report.Global("PlatformLang"), nullptr);
  for (const char* name : {"Boot0000", "Boot0015", "BootOrder", "Key0000", "Key0009"})
    EXPECT_NE(report.Global(name), nullptr) << name;
}

// Inactive and stale options are passed over; a loader that returns hands
// the machine back to the boot loop, which goes on to the next option.
TEST(QemuBoot, TheBootLoopSkipsInactiveAndStaleOptionsAndGoesOnWhenTheLoaderReturns) {
  const std::string folder = qemu_test::MakeRunFolder("boot-return");
  const Bytes loader = Cat({FvFile(kLoaderFile), End()});
  const Bytes missing = Cat({FvFile("0D5E1A7F-2B3C-4D8E-9F60-71A2B3C4D5E6"), End()});
  const qemu_test::QemuResult result =
      Boot(folder, {Global("Boot0081", LoadOption(0, "Inactive", loader, "inactive")),
                    Global("Boot0082", LoadOption(1, "Stale", missing, "stale")),
                    Global("Boot0083", LoadOption(1, "Returns", loader, "return")),
                    Global("Boot0080", LoadOption(1, "Stays", loader, "stays")),
                    Global("BootOrder", Cat({U16(0x81), U16(0x82), U16(0x83), U16(0x80)}))});
  ASSERT_EQ(result.exit_status, kLoaderExit) << "boots: " << result.boots;
  const std::vector<qemu_test::LoaderReport> reports = qemu_test::ParseLoaderReports(result.debug_log);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(Data(reports[0].Global("BootCurrent")), U16(0x83));
  EXPECT_EQ(reports[0].load_options, qemu_test::Ucs2("return", false));
  EXPECT_EQ(Data(reports[1].Global("BootCurrent")), U16(0x80));
  EXPECT_EQ(reports[1].load_options, qemu_test::Ucs2("stays", false));
}

}  // namespace
