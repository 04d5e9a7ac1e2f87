// PlatformDataDriver on Debian's OVMF, with the test platform driver that
// supplies what OVMF lacks, and BootManagerDriver as the BDS: one boot to the
// report loader, which reports the SMBIOS structures and ACPI tables the OS
// would find. The first boot from an empty store resets once (the
// memory-type statistics grow), so the run may take a second boot.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "tests/firmware/loader_report.h"
#include "tests/firmware/qemu_machine.h"

namespace {

constexpr int kLoaderExit = 33;  // isa-debug-exit with the loader's code 0x10

struct PlatformBoot {
  qemu_test::QemuResult result;
  qemu_test::LoaderReport report;
};

PlatformBoot BootPlatformImage(const std::string& name) {
  const std::string folder = qemu_test::MakeRunFolder(name);
  qemu_test::QemuRun run;
  run.code = QEMU_PLATFORM_CODE;
  run.vars = folder + "/vars.fd";
  std::filesystem::copy_file(QEMU_STOCK_VARS, run.vars);
  run.debug_log = folder + "/debug.log";
  run.max_boots = 3;
  run.limit_seconds = 180;
  PlatformBoot boot;
  boot.result = qemu_test::RunQemu(run);
  const std::vector<qemu_test::LoaderReport> reports = qemu_test::ParseLoaderReports(boot.result.debug_log);
  if (!reports.empty()) boot.report = reports.back();
  return boot;
}

// The structures of one type, and whether one of them carries the string.
std::vector<const qemu_test::ReportedStructure*> OfType(const qemu_test::LoaderReport& report, uint8_t type) {
  std::vector<const qemu_test::ReportedStructure*> found;
  for (const auto& s : report.smbios)
    if (s.type == type) found.push_back(&s);
  return found;
}

bool AnyCarries(const std::vector<const qemu_test::ReportedStructure*>& structures, const std::string& text) {
  for (const auto* s : structures)
    for (const std::string& string : s->strings)
      if (string == text) return true;
  return false;
}

TEST(QemuPlatform, PlatformDataDriverPublishesItsSmbiosAndAcpiDataOnOvmf) {
  const PlatformBoot boot = BootPlatformImage("platform-data");
  ASSERT_EQ(boot.result.exit_status, kLoaderExit) << "boots: " << boot.result.boots;
  const qemu_test::LoaderReport& report = boot.report;
  ASSERT_TRUE(report.complete);

  // SMBIOS: every structure of the board's tables and the ones built in
  // code, beside the ones OVMF makes from QEMU's.
  struct Expected {
    uint8_t type;
    size_t count;       // at least this many of the type
    const char* text;   // one of them carries it (null: no text to look for)
  };
  const Expected kStructures[] = {
      {0, 1, "Corvane Technologies Ltd."},  {1, 1, "Corvane PC-1000"},
      {2, 1, "FAB-0"},                      {3, 1, "Corvane Technologies Ltd."},
      {8, 24, "USB3.0 - 1#/USB2.0 - 1#"},   {9, 6, "PEG Gen1/Gen2/Gen3 X16"},
      {10, 2, "High Definition Audio Controller"},
      {11, 1, "Corvane PC-1000 reference platform"},
      {12, 1, nullptr},                     {13, 1, "enUS"},
      {18, 1, nullptr},                     {21, 1, nullptr},
      {22, 1, "Corvane Power Systems"},     {23, 1, nullptr},
      {24, 1, nullptr},                     {27, 1, nullptr},
      {39, 1, "TBD by ODM"},
  };
  for (const Expected& e : kStructures) {
    const auto found = OfType(report, e.type);
    EXPECT_GE(found.size(), e.count) << "type " << int(e.type);
    if (e.text != nullptr) EXPECT_TRUE(AnyCarries(found, e.text)) << "type " << int(e.type) << ": " << e.text;
  }
  // The BIOS version and date come from the image's BIOS version file, read
  // through the PI volume protocol (OVMF has no Framework one).
  const auto bios = OfType(report, 0);
  EXPECT_TRUE(AnyCarries(bios, "CVPC1000.86C.0043.R01.2406101530"));
  EXPECT_TRUE(AnyCarries(bios, "06/10/24"));

  // Data hub: one miscellaneous-subclass record per row of the record
  // table, the port connectors with their device paths (the keyboard's
  // 34-byte path fills its room: 16 + 50 bytes).
  ASSERT_EQ(report.data_hub.size(), 41u);
  size_t connectors = 0;
  for (const qemu_test::ReportedRecord& record : report.data_hub) {
    EXPECT_EQ(record.record_guid, "772484B2-7482-4B91-9F9A-AD43F81C5881");
    EXPECT_EQ(record.producer, "62512C92-63C4-4D80-82B1-C1A4DC4480E5");
    EXPECT_EQ(record.record_class, 4u);
    if (record.record_type == 6 && connectors++ == 0) EXPECT_EQ(record.data_size, 66u);
  }
  EXPECT_EQ(connectors, 24u);

  // ACPI: QEMU's own tables describe the machine, each summing to zero
  // after PlatformDataDriver changed it; the FADT has profile 2.
  for (const char* signature : {"FACP", "DSDT", "APIC", "HPET", "MCFG"}) {
    const qemu_test::ReportedTable* table = report.Table(signature);
    ASSERT_NE(table, nullptr) << signature;
    EXPECT_EQ(table->oem_id, "BOCHS_") << signature;
  }
  for (const qemu_test::ReportedTable& table : report.acpi)
    if (table.signature != "FACS") EXPECT_TRUE(table.checksum_holds) << table.signature << " " << table.oem_table_id;
  EXPECT_EQ(report.fadt_profile, 2);

  // The reference DSDT, changed as a DSDT and published as an SSDT: the
  // thermal methods and names of TZ00 hidden, those of TZ01 (declared the
  // other way round) kept, and the GNVS region on the area.
  const qemu_test::ReportedTable* reference = report.Table("SSDT", "REFBOARD");
  ASSERT_NE(reference, nullptr);
  for (const char* name : {"AC0", "AL0", "AC1", "AL1", "TC1", "TC2", "PSV", "PSL", "TSP"}) {
    EXPECT_EQ(reference->aml_names.at(std::string("X") + name), 1) << name;
    EXPECT_EQ(reference->aml_names.at(std::string("_") + name), 1) << name;
  }
  EXPECT_NE(reference->gnvs_offset, 0xFFFF0000u);
  EXPECT_LT(reference->gnvs_offset, 0x20000000u) << "inside the 512 MiB of RAM";
  EXPECT_EQ(reference->gnvs_length, 0x1C8);

  // Milestones: every one the boot reached, before and after, on the debug
  // console; 0 (the whole BDS) and 21 (BootOrder, which started the loader)
  // were still running when the loader ended the machine.
  std::set<std::pair<int, std::string>> milestones;
  std::istringstream lines(boot.result.debug_log);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word, id, phase;
    words >> word >> id >> phase;
    if (word == "MILESTONE") milestones.insert({std::stoi(id, nullptr, 16), phase});
  }
  for (int id = 0; id <= 21; ++id) {
    EXPECT_TRUE(milestones.count({id, "BEFORE"})) << "milestone " << id;
    if (id != 0 && id != 21) EXPECT_TRUE(milestones.count({id, "AFTER"})) << "milestone " << id;
  }
}

}  // namespace
