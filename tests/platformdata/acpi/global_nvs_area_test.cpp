// The GNVS area: its fields from setup, hardware and defaults, the cases in
// which it is not built, and the hand-over refresh.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "acpi/global_nvs_area.h"
#include "emulator/services/reference_chipset.h"
#include "tests/platformdata/acpi/acpi_boot.h"

namespace platformdata_test {
namespace {

using platformdata_test::PrintTo;

using emulator::SetupVariables;

// Builds the area on `boot` with `values` stored; the area, or null.
UINT8* Build(AcpiBoot& boot, const SetupVariables& values, EFI_STATUS expected = EFI_SUCCESS) {
  // The AcpiBoot constructor has already stored the reference values. Tests that reset or shorten
  // a variable rely on this call to replace those, and on it coming before the area is built from
  // the store.
  boot.StoreSetup(values);
  // The driver's entry is not run here, so its service tables have to be filled before one of its
  // operations can be called.
  boot.UseDriverTables();
  EXPECT_EQ(platformdata::BuildGlobalNvsArea(), expected);
  // Looked up through the published protocol, so null means that nothing was installed, whatever
  // the status said.
  return boot.Area();
}

TEST(GlobalNvsArea, ReferenceBoardFields) {
  AcpiBoot boot;
  UINT8* area = Build(boot, emulator::ReferenceSetupVariables());
  ASSERT_NE(area, nullptr);
  struct Field {
    const char* what;
    size_t offset;
    UINT8 value;
  };
  // Setup bytes 0x00 and 0x01 land next to each other as 34 12, the little-endian 0x1234. Thermal
  // level 3 gives 3 x 20 = 60 at 0x6A. The 0x5 at 0x1B3 is binary 0101: two of the four bytes
  // 0x66-0x69 set their bit.
  const Field kFields[] = {
      {"Setup 0x5E", 0x12, 1},           {"Setup 0x61: trip point 1 off", 0x13, 0},
      {"Setup 0x60: trip point 0 on", 0x14, 1}, {"Setup 0x62: passive cooling off", 0x15, 0},
      {"Setup 0x66", 0x19, 1},           {"constant 100", 0x1F, 100},
      {"constant 84", 0x22, 84},         {"Setup 0xBD", 0x26, 1},
      {"processor count", 0x29, 4},      {"Setup 0x6E, cleared in the copy", 0x37, 0},
      {"Setup 0x6F, cleared in the copy", 0x38, 0}, {"host bridge 0x54 bit 4", 0x3C, 1},
      {"level 3 keeps 2", 0x69, 2},      {"level 3 x 20", 0x6A, 60},
      {"Setup 0x69", 0x6E, 1},           {"System 0x0B", 0x78, 1},
      {"C-state bits, all four on", 0x9A, 0x2F}, {"Setup 0x00 low", 0xA7, 0x34},
      {"Setup 0x01 high", 0xA8, 0x12},   {"Setup 0x03", 0xA9, 2},
      {"Setup 0x0C", 0xB4, 3},           {"SaPpiSetupVar 0x33", 0xBC, 1},
      {"memory controller 0xC0F & 7", 0xBD, 3}, {"Setup 0x45", 0xE2, 1},
      {"constant 0x47", 0x157, 0x47},    {"constant 0x3F", 0x159, 0x3F},
      {"PchProtocolSetupVar 0x62", 0x1B2, 2}, {"PchProtocolSetupVar 0x66-0x69 as bits", 0x1B3, 0x5},
      {"DptfProtocolSetupVar 4", 0x1C4, 1}, {"constant 75", 0x1A3, 75},
  };
  // EXPECT rather than ASSERT, so that one run names every field that is wrong.
  for (const Field& field : kFields) EXPECT_EQ(area[field.offset], field.value) << field.what;
  EXPECT_EQ(Read32(area, 0x15B), 0x000306A9u) << "CPUID leaf 1 EAX masked";
  // The driver's copy of Setup has the two bytes cleared; the stored value keeps them.
  EXPECT_EQ(platformdata::mSetup[0x6E], 0);
  // The stored byte is not 0, so the 0 above comes from the driver's clearing and not from the
  // reference values.
  EXPECT_EQ(boot.store.Find(u"Setup", SETUP_VARIABLE_GUID)->data[0x6E], 0x55);

  // ACPI NVS memory below 4 GiB, which the DSDT's 32-bit region operand can reach.
  EXPECT_LT(reinterpret_cast<UINTN>(area), UINT64{1} << 32);
  EXPECT_EQ(boot.platform.Memory().PagesInUse(EfiACPIMemoryNVS), 1u);
  // The flag drops only on success; the cases that fail to build expect it still set.
  EXPECT_FALSE(platformdata::mGlobalNvsAreaPending);
}

// With every Setup byte distinct (byte i holds i + 1), each field shows
// which Setup byte it took, and every byte of the area not listed stays 0.
// Thermal level 13 and C-state enable 0xC6 select neither formula.
TEST(GlobalNvsArea, EachFieldAtItsOffsetAndNothingElse) {
  AcpiBoot boot;
  SetupVariables values = emulator::ReferenceSetupVariables();
  // The cast wraps: byte 0xFF holds 0 and byte 0x100 holds 1 again. Values are thus distinct only
  // within the first 256 bytes, which is where the offsets listed below lie.
  for (size_t i = 0; i < values.setup->size(); ++i) (*values.setup)[i] = static_cast<UINT8>(i + 1);
  UINT8* area = Build(boot, values);
  ASSERT_NE(area, nullptr);
  // Value of the Setup byte at `offset` under that pattern: setup(0x5E) is 0x5F.
  auto setup = [](UINT8 offset) { return static_cast<UINT8>(offset + 1); };
  // Starting from zeros makes an unlisted offset a check of its own: a stray write anywhere in the
  // area fails the test.
  std::vector<UINT8> expected(GLOBAL_NVS_AREA_SIZE, 0);
  // Some fields are left out because 0 is their expected value: 0x6A and 0x9A, whose formulas are
  // not selected, and 0x37 and 0x38, whose Setup bytes 0x6E and 0x6F are non-zero here but cleared
  // in the driver's copy. 0x15B to 0x15D are the bytes A9 06 03 of the processor signature
  // 0x000306A9.
  const std::pair<size_t, UINT8> kFields[] = {
      {0x12, setup(0x5E)}, {0x13, setup(0x61)}, {0x14, setup(0x60)}, {0x15, setup(0x62)}, {0x16, setup(0x63)},
      {0x17, setup(0x64)}, {0x18, setup(0x65)}, {0x19, setup(0x66)}, {0x1F, 100},         {0x22, 84},
      {0x25, 1},           {0x26, setup(0xBD)}, {0x28, 1},           {0x29, 4},           {0x3C, 1},
      {0x68, 100},         {0x69, setup(0x68)}, {0x6E, setup(0x69)}, {0x74, setup(0x6A)}, {0x78, 1},
      {0x98, 1},           {0xA7, setup(0x00)}, {0xA8, setup(0x01)}, {0xA9, setup(0x03)}, {0xAE, setup(0x00)},
      {0xAF, setup(0x06)}, {0xB0, setup(0x0E)}, {0xB1, setup(0x0F)}, {0xB2, setup(0x07)}, {0xB3, setup(0x0B)},
      {0xB4, setup(0x0C)}, {0xB5, setup(0x0D)}, {0xBA, setup(0x10)}, {0xBB, setup(0x11)}, {0xBC, 1},
      {0xBD, 3},           {0xE0, setup(0x02)}, {0xE2, setup(0x45)}, {0xE3, 31},          {0xE4, 27},
      {0x157, 0x47},       {0x158, 0x4F},       {0x159, 0x3F},       {0x15A, 0x47},       {0x15B, 0xA9},
      {0x15C, 0x06},       {0x15D, 0x03},       {0x169, 0x47},       {0x16A, 0x4F},       {0x16B, 1},
      {0x19E, 31},         {0x1A2, 100},        {0x1A3, 75},         {0x1B2, 2},          {0x1B3, 0x5},
      {0x1C4, 1},
  };
  for (const auto& [offset, value] : kFields) expected[offset] = value;
  for (size_t offset = 0; offset < GLOBAL_NVS_AREA_SIZE; ++offset)
    EXPECT_EQ(area[offset], expected[offset]) << "field 0x" << std::hex << offset;
}

TEST(GlobalNvsArea, CpuidSignatureIsMasked) {
  AcpiBoot boot;
  // The top four bits are set here and must not reach the area. This has to precede Build, which
  // is when the signature is taken.
  boot.acpi.Processor().SetCpuid(1, {0xF00306A9, 0, 0, 0});
  UINT8* area = Build(boot, emulator::ReferenceSetupVariables());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(Read32(area, 0x15B), 0x000306A9u);
}

// One thermal level and the two fields that depend on it; all other Setup bytes stay as on the
// reference board.
struct ThermalCase {
  const char* what;
  UINT8 level;  // Setup byte 0x0C
  UINT8 field69;
  UINT8 field6A;
};
// 0x6A is 20 per level, 3 giving 60 and 5 giving 100; level 6 also gives 100. 0x69 is 2 for levels
// 3 and 5, while levels 6 and 7 leave it at Setup 0x68, which is 7 on this board. Level 0 clears
// both.
const ThermalCase kThermalCases[] = {
    {"level 0: both off", 0, 0, 0},
    {"level 3: 60 %", 3, 2, 60},
    {"level 5: 100 % in steps", 5, 2, 100},
    {"level 6: full, 0x69 keeps Setup 0x68", 6, 7, 100},
    {"level 7: unknown, 0x69 keeps Setup 0x68", 7, 7, 0},
};

// Empty, because it only gives TEST_P its parameter type.
class ThermalLevel : public ::testing::TestWithParam<ThermalCase> {};

TEST_P(ThermalLevel, Fields69And6A) {
  const ThermalCase& c = GetParam();
  AcpiBoot boot;
  SetupVariables values = emulator::ReferenceSetupVariables();
  (*values.setup)[0x0C] = c.level;
  UINT8* area = Build(boot, values);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area[0x69], c.field69) << c.what;
  EXPECT_EQ(area[0x6A], c.field6A) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Levels, ThermalLevel, ::testing::ValuesIn(kThermalCases), NameByWhat());

TEST(GlobalNvsArea, CStateBitsNeedTheirEnable) {
  AcpiBoot boot;
  SetupVariables values = emulator::ReferenceSetupVariables();
  (*values.setup)[0xC5] = 2;
  UINT8* area = Build(boot, values);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area[0x9A], 0);
}

// A setup variable that is absent, or shorter than the bytes read from it,
// gives the built-in defaults.
struct DefaultCase {
  const char* what;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*change)(SetupVariables&);
  size_t offset;
  UINT8 value;
};
// Every default differs from the reference board's value, for example 2 against 1 at 0xBC and 0xF
// against 0x5 at 0x1B3, so the field tells which source was used. Sizes sit on the boundary: 0x33
// bytes end at offset 0x32, and 0x34 bytes just include 0x33. Losing only byte 0x69 puts all four
// bits at their default. System cut to 0x20 bytes still holds byte 0x0B, yet is dropped as a
// whole.
const DefaultCase kDefaultCases[] = {
    {"no SaPpiSetupVar", [](SetupVariables& v) { v.sa_ppi.reset(); }, 0xBC, 2},
    {"SaPpiSetupVar ends before byte 0x33", [](SetupVariables& v) { v.sa_ppi->resize(0x33); }, 0xBC, 2},
    {"SaPpiSetupVar just holds byte 0x33", [](SetupVariables& v) { v.sa_ppi->resize(0x34); }, 0xBC, 1},
    {"no PchProtocolSetupVar: byte 0x62", [](SetupVariables& v) { v.pch_protocol.reset(); }, 0x1B2, 3},
    {"no PchProtocolSetupVar: bytes 0x66-0x69", [](SetupVariables& v) { v.pch_protocol.reset(); }, 0x1B3, 0xF},
    {"PchProtocolSetupVar ends before byte 0x69", [](SetupVariables& v) { v.pch_protocol->resize(0x69); }, 0x1B3,
     0xF},
    {"no DptfProtocolSetupVar", [](SetupVariables& v) { v.dptf_protocol.reset(); }, 0x1C4, 0},
    {"no System", [](SetupVariables& v) { v.system.reset(); }, 0x78, 0},
    {"System shorter than 69 bytes", [](SetupVariables& v) { v.system->resize(0x20); }, 0x78, 0},
};

class SetupDefaults : public ::testing::TestWithParam<DefaultCase> {};

TEST_P(SetupDefaults, FieldTakesTheDefault) {
  const DefaultCase& c = GetParam();
  AcpiBoot boot;
  SetupVariables values = emulator::ReferenceSetupVariables();
  // Applied to the local values before Build stores them, so the driver meets the variable already
  // missing or short.
  c.change(values);
  UINT8* area = Build(boot, values);
  ASSERT_NE(area, nullptr) << c.what;
  EXPECT_EQ(area[c.offset], c.value) << c.what;
  // The defaults live in the image: nothing read stays allocated.
  EXPECT_EQ(boot.platform.Memory().PoolBytesInUse(EfiBootServicesData), 0u) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Variables, SetupDefaults, ::testing::ValuesIn(kDefaultCases), NameByWhat());

// One reason for the area not being built: a service left out or a changed Setup, with the status
// expected for it.
struct UnbuiltCase {
  const char* what;
  emulator::AcpiServiceSet services;
  void (*change)(SetupVariables&);
  EFI_STATUS status;
};
// Setup has no built-in default, so its absence is an error, unlike that of the other setup
// variables. 0xCA is 202 bytes, below the 261 required.
const UnbuiltCase kUnbuiltCases[] = {
    {"no Setup", {}, [](SetupVariables& v) { v.setup.reset(); }, EFI_NOT_FOUND},
    {"Setup shorter than 261 bytes", {}, [](SetupVariables& v) { v.setup->resize(0xCA); }, EFI_BAD_BUFFER_SIZE},
    {"no MP services", {.mp_services = false}, [](SetupVariables&) {}, EFI_NOT_FOUND},
    {"no GNVS prerequisite protocol", {.gnvs_prerequisite = false}, [](SetupVariables&) {}, EFI_NOT_FOUND},
};

class AreaNotBuilt : public ::testing::TestWithParam<UnbuiltCase> {};

TEST_P(AreaNotBuilt, ReturnsTheErrorAndKeepsNothing) {
  const UnbuiltCase& c = GetParam();
  AcpiBoot boot(c.services);
  SetupVariables values = emulator::ReferenceSetupVariables();
  c.change(values);
  // Counted once the platform is up, so the comparison below sees only events that the failed
  // build created and did not close.
  const size_t events = boot.platform.Events().LiveEventCount();
  EXPECT_EQ(Build(boot, values, c.status), nullptr) << c.what;
  // Still pending, so a later call may try again, as the retry after a failed allocation does.
  EXPECT_TRUE(platformdata::mGlobalNvsAreaPending) << c.what;
  EXPECT_EQ(boot.platform.Memory().PagesInUse(EfiACPIMemoryNVS), 0u) << c.what;
  EXPECT_EQ(boot.platform.Memory().PoolBytesInUse(EfiBootServicesData), 0u) << c.what;
  EXPECT_EQ(boot.platform.Events().LiveEventCount(), events) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Platforms, AreaNotBuilt, ::testing::ValuesIn(kUnbuiltCases), NameByWhat());

TEST(GlobalNvsArea, FailedAllocationIsRetriedWithoutLeaving) {
  AcpiBoot boot;
  // Build is not used because the operation has to run twice on the same boot; the constructor has
  // already stored the reference setup.
  boot.UseDriverTables();
  // The first allocation reads Setup, the second is the area's page.
  boot.platform.Memory().FailNthAllocation(2);
  EXPECT_EQ(platformdata::BuildGlobalNvsArea(), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(boot.Area(), nullptr);
  EXPECT_EQ(boot.platform.Memory().PagesInUse(EfiACPIMemoryNVS), 0u);
  // Only the second allocation was made to fail, so the same call now goes through on unchanged
  // setup values.
  EXPECT_EQ(platformdata::BuildGlobalNvsArea(), EFI_SUCCESS);
  EXPECT_NE(boot.Area(), nullptr);
  // Exactly one handle: the failed attempt must not have left a protocol that the retry then adds
  // to.
  EXPECT_EQ(boot.platform.Handles().HandlesWith(GLOBAL_NVS_AREA_PROTOCOL_GUID).size(), 1u);
}

// Both hand-over signals rewrite fields 0x15F and 0x163 from the thermal
// device as it is then.
void SetThermalRegisters(AcpiBoot& boot, UINT32 base, UINT32 high) {
  // Register 0x40 supplies field 0x15F, with its low 12 bits cleared, and register 0x44 supplies
  // field 0x163.
  emulator::WritePciExpress32(boot.pcie, 0, 0x1F, 6, 0x40, base);
  emulator::WritePciExpress32(boot.pcie, 0, 0x1F, 6, 0x44, high);
}

TEST(GlobalNvsArea, ExitBootServicesRefreshesHandOverFields) {
  AcpiBoot boot;
  UINT8* area = Build(boot, emulator::ReferenceSetupVariables());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(Read32(area, 0x15F), 0u) << "written only at hand-over";
  // Set after the area was built, so the old zeros would remain if the driver did not read the
  // device again at the signal. 0xFED09ABC has low bits set to show the masking: it becomes
  // 0xFED09000.
  SetThermalRegisters(boot, 0xFED09ABC, 0x00000001);
  emulator::BootEnd end = emulator::RunBoot([&] {
    EFI_BOOT_SERVICES* bs = boot.platform.BootServices();
    bs->ExitBootServices(boot.platform.CoreImageHandle(), boot.platform.Memory().MapKey());
  });
  EXPECT_EQ(end.reason, emulator::BootEndReason::HandedOver);
  EXPECT_EQ(Read32(area, 0x15F), 0xFED09000u) << "low 12 bits cleared";
  EXPECT_EQ(Read32(area, 0x163), 1u);
}

TEST(GlobalNvsArea, LegacyBootRefreshesAndExitBootServicesAgain) {
  AcpiBoot boot;
  UINT8* area = Build(boot, emulator::ReferenceSetupVariables());
  ASSERT_NE(area, nullptr);
  // Unlike ExitBootServices this comes back to the test, so a second hand-over signal can follow
  // on the same boot.
  emulator::SignalLegacyBoot(boot.platform);
  EXPECT_EQ(Read32(area, 0x15F), emulator::kReferenceThermalBase);
  // New values, different from the first refresh, show that the legacy-boot signal does not use up
  // the later one: ExitBootServices has to read the device again.
  SetThermalRegisters(boot, 0xFED0A000, 2);
  emulator::RunBoot([&] {
    boot.platform.BootServices()->ExitBootServices(boot.platform.CoreImageHandle(),
                                                   boot.platform.Memory().MapKey());
  });
  EXPECT_EQ(Read32(area, 0x15F), 0xFED0A000u);
  EXPECT_EQ(Read32(area, 0x163), 2u);
}

}  // namespace
}  // namespace platformdata_test
