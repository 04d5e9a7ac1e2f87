// The table updates, called as the ACPI support calls them: the MADT from
// the MP services, the FADT flags and profile, the HPET base, the DSDT
// patch, and the GNVS area built on a later table when Setup came late.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "acpi/acpi_updates.h"
#include "acpi/global_nvs_area.h"
#include "tests/platformdata/acpi/acpi_boot.h"
#include "uefi/acpi.h"

namespace platformdata_test {
namespace {

using platformdata_test::PrintTo;

using Bytes = std::vector<UINT8>;

// A table of `signature` whose header is followed by `body`; Length is set.
Bytes Table(UINT32 signature, const Bytes& body) {
  Bytes table(sizeof(EFI_ACPI_DESCRIPTION_HEADER), 0);
  table.insert(table.end(), body.begin(), body.end());
  Write32(table, 0, signature);
  Write32(table, 4, static_cast<UINT32>(table.size()));
  return table;
}

void Notify(Bytes& table) {
  platformdata::UpdateAcpiTable(reinterpret_cast<EFI_ACPI_SDT_HEADER*>(table.data()), EFI_ACPI_TABLE_VERSION_2_0, 1);
}

// MADT body: local APIC address and flags, then the entries.
Bytes Madt(const std::vector<Bytes>& entries) {
  Bytes body = {0x00, 0x00, 0xE0, 0xFE, 0x01, 0x00, 0x00, 0x00};
  for (const Bytes& entry : entries) body.insert(body.end(), entry.begin(), entry.end());
  return Table(EFI_ACPI_MADT_SIGNATURE, body);
}
// A processor local APIC entry as shipped, before the update.
Bytes LocalApic(UINT8 processorId) { return {0x00, 0x08, processorId, 0x77, 0x01, 0x00, 0x00, 0x00}; }
Bytes IoApic() { return {0x01, 0x0C, 0x02, 0x00, 0x00, 0x00, 0xC0, 0xFE, 0x00, 0x00, 0x00, 0x00}; }

struct ApicEntry {
  UINT8 id;
  UINT32 flags;
};
ApicEntry EntryAt(const Bytes& madt, size_t offset) { return {madt[offset + 3], Read32(madt.data(), offset + 4)}; }

TEST(MadtUpdate, FourEntriesThreeProcessors) {
  AcpiBoot boot({}, {{0, true}, {2, true}, {4, false}});
  boot.UseDriverTables();
  Bytes madt = Madt({LocalApic(1), IoApic(), LocalApic(2), LocalApic(3), LocalApic(4)});
  Notify(madt);
  const size_t kEntries[] = {44, 64, 72, 80};  // the I/O APIC sits between the first two
  const ApicEntry kExpected[] = {{0, 1}, {2, 1}, {4, 0}, {0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(EntryAt(madt, kEntries[i]).id, kExpected[i].id) << "entry " << i;
    EXPECT_EQ(EntryAt(madt, kEntries[i]).flags, kExpected[i].flags) << "entry " << i;
  }
  EXPECT_EQ(madt[44 + 2], 1) << "processor ids stay";
  EXPECT_EQ(madt[52 + 2], 0x02) << "the I/O APIC stays";
}

// Entries that do not fit end the walk; what lies before them is updated,
// nothing after them or outside the table is touched.
struct WalkCase {
  const char* what;
  Bytes tail;  // after one good local APIC entry
};
const WalkCase kWalkCases[] = {
    {"entry of length 0", {0x00, 0x00, 0x02, 0x77, 0x01, 0x00, 0x00, 0x00}},
    {"entry of length 1", {0x00, 0x01, 0x02, 0x77, 0x01, 0x00, 0x00, 0x00}},
    {"entry longer than the rest of the table", {0x00, 0x09, 0x02, 0x77, 0x01, 0x00, 0x00, 0x00}},
    {"type byte alone at the end", {0x00}},
    {"local APIC entry too short for its fields", {0x00, 0x04, 0x02, 0x77}},
};

class MadtWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(MadtWalk, StopsInsideTheTable) {
  const WalkCase& c = GetParam();
  AcpiBoot boot;
  boot.UseDriverTables();
  Bytes madt = Madt({LocalApic(1), c.tail});
  const Bytes tail(madt.begin() + 52, madt.end());
  Notify(madt);
  EXPECT_EQ(EntryAt(madt, 44).id, 0) << c.what;
  EXPECT_EQ(EntryAt(madt, 44).flags, 1u) << c.what;
  EXPECT_EQ(Bytes(madt.begin() + 52, madt.end()), tail) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Entries, MadtWalk, ::testing::ValuesIn(kWalkCases), NameByWhat());

TEST(MadtUpdate, LeftAloneWithoutProcessorCountAndSetupOption) {
  AcpiBoot boot({.mp_services = true, .gnvs_prerequisite = false});  // the area cannot be built
  emulator::SetupVariables values = emulator::ReferenceSetupVariables();
  (*values.setup)[0x67] = 0;
  boot.StoreSetup(values);
  boot.UseDriverTables();
  Bytes madt = Madt({LocalApic(1), LocalApic(2)});
  const Bytes shipped = madt;
  Notify(madt);
  EXPECT_EQ(madt, shipped);
}

struct FadtCase {
  const char* what;
  UINT8 setup58;
  UINT8 setup5A;
  UINT32 flags;
};
const FadtCase kFadtCases[] = {
    {"both on: flags kept", 1, 1, 0x000085A5},
    {"0x58 off: bit 7 cleared", 0, 1, 0x00008525},
    {"0x5A off: bit 15 cleared", 1, 0, 0x000005A5},
    {"both off", 0, 0, 0x00000525},
};

class FadtUpdate : public ::testing::TestWithParam<FadtCase> {};

TEST_P(FadtUpdate, FlagsAndProfile) {
  const FadtCase& c = GetParam();
  AcpiBoot boot;
  emulator::SetupVariables values = emulator::ReferenceSetupVariables();
  (*values.setup)[0x58] = c.setup58;
  (*values.setup)[0x5A] = c.setup5A;
  boot.StoreSetup(values);
  boot.UseDriverTables();
  Bytes fadt = boot.ReferenceTable(EFI_ACPI_FADT_SIGNATURE);
  ASSERT_EQ(Read32(fadt.data(), EFI_ACPI_FADT_FLAGS_OFFSET), 0x000085A5u);
  Notify(fadt);
  EXPECT_EQ(Read32(fadt.data(), EFI_ACPI_FADT_FLAGS_OFFSET), c.flags) << c.what;
  EXPECT_EQ(fadt[EFI_ACPI_FADT_PREFERRED_PM_PROFILE_OFFSET], EFI_ACPI_PM_PROFILE_MOBILE) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Setup, FadtUpdate, ::testing::ValuesIn(kFadtCases), NameByWhat());

TEST(FadtUpdate, TableTooShortForTheFlagsGetsOnlyTheProfile) {
  AcpiBoot boot;
  boot.UseDriverTables();
  Bytes fadt = Table(EFI_ACPI_FADT_SIGNATURE, Bytes(100 - 36, 0xFF));
  Notify(fadt);
  EXPECT_EQ(fadt.size(), 100u);
  EXPECT_EQ(fadt[45], 2);
}

struct HpetCase {
  const char* what;
  bool storePchPpi;
  UINT8 pchPpi18;
  UINT32 select;
  UINT64 base;
};
const HpetCase kHpetCases[] = {
    {"select 2 moves the base by 0x2000", true, 1, 2, 0xFED02000},
    {"select 3", true, 1, 0x83, 0xFED03000},
    {"PchPpiSetupVar 0x18 off: base kept", true, 0, 2, 0xFED00000},
    {"no PchPpiSetupVar: its default is on", false, 0, 1, 0xFED01000},
};

class HpetUpdate : public ::testing::TestWithParam<HpetCase> {};

TEST_P(HpetUpdate, BaseAddress) {
  const HpetCase& c = GetParam();
  AcpiBoot boot;
  emulator::SetupVariables values = emulator::ReferenceSetupVariables();
  if (c.storePchPpi) (*values.pch_ppi)[0x18] = c.pchPpi18;
  else values.pch_ppi.reset();
  boot.StoreSetup(values);
  boot.acpi.Windows().Write32(0xFED1C000 + 0x3404, c.select);
  boot.UseDriverTables();
  Bytes hpet = boot.ReferenceTable(EFI_ACPI_HPET_SIGNATURE);
  Notify(hpet);
  EXPECT_EQ(Read64(hpet.data(), EFI_ACPI_HPET_BASE_ADDRESS_OFFSET), c.base) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Select, HpetUpdate, ::testing::ValuesIn(kHpetCases), NameByWhat());

// The four-byte name at `offset` of `table`.
std::string NameAt(const Bytes& table, size_t offset) {
  return std::string(reinterpret_cast<const char*>(table.data() + offset), 4);
}

// Every offset where `name` or its hidden form ("X" + rest) stands.
std::vector<size_t> Positions(const Bytes& table, const char* name) {
  std::vector<size_t> positions;
  for (size_t p = 0; p + 4 <= table.size(); ++p)
    if (std::memcmp(table.data() + p + 1, name + 1, 3) == 0 && (table[p] == name[0] || table[p] == 'X'))
      positions.push_back(p);
  return positions;
}

TEST(PatchDsdt, OnlyDeclarationsOfTheRightKindChange) {
  AcpiBoot boot;
  boot.UseDriverTables();
  ASSERT_EQ(platformdata::BuildGlobalNvsArea(), EFI_SUCCESS);
  Bytes dsdt = boot.ReferenceTable(EFI_ACPI_DSDT_SIGNATURE);
  Notify(dsdt);
  // Each name appears in TZ00 (first) and TZ01 (second); the reference
  // setup hides trip point 1 and passive cooling, keeps trip point 0.
  struct Expected {
    const char* name;
    const char* tz00;
    const char* tz01;
  };
  const Expected kExpected[] = {
      {"_AC0", "_AC0", "_AC0"}, {"_AL0", "_AL0", "_AL0"}, {"_AC1", "XAC1", "_AC1"}, {"_AL1", "XAL1", "_AL1"},
      {"_PSV", "XPSV", "_PSV"}, {"_PSL", "XPSL", "_PSL"}, {"_TC1", "XTC1", "_TC1"}, {"_TC2", "XTC2", "_TC2"},
      {"_TSP", "XTSP", "_TSP"},
  };
  for (const Expected& e : kExpected) {
    auto positions = Positions(dsdt, e.name);
    ASSERT_EQ(positions.size(), 2u) << e.name;
    EXPECT_EQ(NameAt(dsdt, positions[0]), e.tz00) << e.name << " in TZ00";
    EXPECT_EQ(NameAt(dsdt, positions[1]), e.tz01) << e.name << " in TZ01";
  }
  ASSERT_EQ(Positions(dsdt, "_L1E").size(), 1u);
  EXPECT_EQ(NameAt(dsdt, Positions(dsdt, "_L1E")[0]), "XL1E") << "MSR 0x17 bit 50 is set";

  // The region's offset and length operands.
  const size_t region = Positions(dsdt, "GNVS")[0];
  EXPECT_EQ(Read32(dsdt.data(), region + 6), static_cast<UINT32>(reinterpret_cast<UINTN>(boot.Area())));
  EXPECT_EQ(dsdt[region + 11] | (dsdt[region + 12] << 8), 0x1C8);
}

TEST(PatchDsdt, GpeHandlerStaysWhenTheProcessorHasItOn) {
  AcpiBoot boot;
  boot.acpi.Processor().SetMsr(0x17, 0);
  boot.UseDriverTables();
  Bytes dsdt = boot.ReferenceTable(EFI_ACPI_DSDT_SIGNATURE);
  Notify(dsdt);
  EXPECT_EQ(NameAt(dsdt, Positions(dsdt, "_L1E")[0]), "_L1E");
}

TEST(PatchDsdt, WithoutTheAreaTheThermalObjectsAndRegionStay) {
  AcpiBoot boot({.gnvs_prerequisite = false});
  boot.UseDriverTables();
  Bytes dsdt = boot.ReferenceTable(EFI_ACPI_DSDT_SIGNATURE);
  Bytes shipped = dsdt;
  Notify(dsdt);
  const size_t gpe = Positions(dsdt, "_L1E")[0];
  EXPECT_EQ(NameAt(dsdt, gpe), "XL1E");
  // The shipped table holds its checksum, so the renamed one holds it too.
  shipped[gpe] = 'X';
  shipped[9] = static_cast<UINT8>(shipped[9] - ('X' - '_'));
  EXPECT_EQ(dsdt, shipped);
}

// Names at the table's edges: the scan starts at offset 3 and never reads
// past the end; a region declaration cut off by the end is not written.
TEST(PatchDsdt, NamesAtTheEdgesOfTheTable) {
  AcpiBoot boot;
  boot.UseDriverTables();
  ASSERT_EQ(platformdata::BuildGlobalNvsArea(), EFI_SUCCESS);
  // A region cut off after its offset operand, at the very end of the table.
  Bytes cut = Table(EFI_ACPI_DSDT_SIGNATURE, {0x5B, 0x80, 'G', 'N', 'V', 'S', 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFF,
                                              0x0B, 0xAA});
  Bytes shipped = cut;
  Notify(cut);
  EXPECT_EQ(cut, shipped);

  // A method declaration whose name ends exactly at the table's end.
  Bytes last = Table(EFI_ACPI_DSDT_SIGNATURE, {0x14, 0x06, '_', 'P', 'S', 'V'});
  Notify(last);
  EXPECT_EQ(NameAt(last, last.size() - 4), "XPSV");
}

TEST(UpdateAcpiTable, AreaBuiltOnALaterTableWhenSetupCameLate) {
  AcpiBoot boot;
  emulator::SetupVariables values = emulator::ReferenceSetupVariables();
  values.setup.reset();
  boot.StoreSetup(values);
  boot.UseDriverTables();
  Bytes ssdt = Table(EFI_ACPI_SSDT_SIGNATURE, {0x00});
  Notify(ssdt);
  EXPECT_EQ(boot.Area(), nullptr);
  EXPECT_TRUE(platformdata::mGlobalNvsAreaPending);

  boot.StoreSetup(emulator::ReferenceSetupVariables());
  Bytes dsdt = boot.ReferenceTable(EFI_ACPI_DSDT_SIGNATURE);
  Notify(dsdt);
  ASSERT_NE(boot.Area(), nullptr);
  EXPECT_EQ(Read32(dsdt.data(), Positions(dsdt, "GNVS")[0] + 6),
            static_cast<UINT32>(reinterpret_cast<UINTN>(boot.Area())));

  // Built once: a further table neither builds nor publishes it again.
  Notify(ssdt);
  EXPECT_EQ(boot.platform.Handles().HandlesWith(GLOBAL_NVS_AREA_PROTOCOL_GUID).size(), 1u);
  EXPECT_EQ(boot.platform.Memory().PagesInUse(EfiACPIMemoryNVS), 1u);
}

TEST(UpdateAcpiTable, OtherSignaturesAreLeftUnchanged) {
  AcpiBoot boot;
  boot.UseDriverTables();
  Bytes ssdt = Table(EFI_ACPI_SSDT_SIGNATURE, {0x14, 0x06, '_', 'P', 'S', 'V', 0x5B, 0x80});
  Bytes shipped = ssdt;
  Notify(ssdt);
  EXPECT_EQ(ssdt, shipped);
}

}  // namespace
}  // namespace platformdata_test
