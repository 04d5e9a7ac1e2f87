// Scenarios built in C++: boots in their own processes, the store carried
// from one boot to the next as flash keeps it.
#include <gtest/gtest.h>

#include "emulator/runtime/variable_dump.h"
#include "emulator/scenario/emulated_programs.h"
#include "emulator/scenario/scenario_runner.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/uefi.h"

namespace emulator {
namespace {

constexpr EFI_GUID kTestVendor = {0x5A1E0001, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
constexpr EFI_GUID kCounterFile = {0x5A1E0002, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
constexpr EFI_GUID kVariableDriverFile = {0x5A1E0003, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 3}};
constexpr EFI_GUID kBootManagerFile = {0x5A1E0004, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 4}};

// A driver of the firmware volume that counts boots in a non-volatile
// variable and leaves a volatile mark, through the runtime services it is given.
EFI_STATUS EFIAPI CountBoot(EFI_HANDLE, EFI_SYSTEM_TABLE* st) {
  EFI_RUNTIME_SERVICES* rt = st->RuntimeServices;
  UINT32 count = 0;
  UINTN size = sizeof count;
  rt->GetVariable(const_cast<CHAR16*>(u"BootCount"), &kTestVendor, nullptr, &size, &count);
  ++count;
  rt->SetVariable(const_cast<CHAR16*>(u"BootCount"), &kTestVendor, 7, sizeof count, &count);
  UINT8 mark = 1;
  return rt->SetVariable(const_cast<CHAR16*>(u"VolatileMark"), &kTestVendor, 6, 1, &mark);
}

Scenario TwoBootScenario() {
  Scenario scenario;
  scenario.name = "two boots";
  scenario.board.name = "bare";
  const std::vector<EFI_GUID> variables = {EFI_VARIABLE_ARCH_PROTOCOL_GUID, EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID};
  scenario.board.firmware_files = {
      {.name = kCounterFile, .program = "boot-counter", .depends_on = variables},
      {.name = kVariableDriverFile, .program = kVariableDriverProgram},
      {.name = kBootManagerFile, .program = kBootManagerDriverProgram, .depends_on = variables},
  };
  scenario.custom_programs["boot-counter"] = {CountBoot, ImageKind::BootServiceDriver};
  scenario.AddWideStringVariable(u"Greeting", u"left by the factory");
  scenario.SetBootCount(2);
  // Nothing on this board can be booted: the boot loop runs until the limit.
  scenario.limits.max_service_calls = 50'000;
  return scenario;
}

UINT32 Counter(const VariableStore& store) {
  const Variable* v = store.Find(u"BootCount", kTestVendor);
  if (v == nullptr || v->data.size() != 4) return 0;
  return v->data[0] | v->data[1] << 8 | v->data[2] << 16 | UINT32{v->data[3]} << 24;
}

TEST(ScenarioBoots, TwoBootsCarryTheNonVolatileStoreAndDropTheVolatile) {
  const std::vector<ScenarioBoot> boots = RunScenario(TwoBootScenario());
  ASSERT_EQ(boots.size(), 2u);
  for (const ScenarioBoot& boot : boots) {
    SCOPED_TRACE("boot " + std::to_string(boot.index) + ": " + ScenarioEndName(boot.end) + " " + boot.end_detail);
    EXPECT_NE(boot.end, ScenarioEnd::Crashed);
    EXPECT_NE(boot.end, ScenarioEnd::TimedOut);
    EXPECT_NE(boot.end, ScenarioEnd::NoBds) << "BootManagerDriver installs the BDS protocol";
    EXPECT_NE(boot.store_after.Find(u"Greeting", EFI_GLOBAL_VARIABLE_GUID), nullptr);
    // The variable driver ran before the drivers that wait for it.
    ASSERT_NE(boot.Started(kVariableDriverProgram), nullptr);
    ASSERT_NE(boot.Started("boot-counter"), nullptr);
    EXPECT_LT(boot.Started(kVariableDriverProgram)->time_us, boot.Started("boot-counter")->time_us);
    EXPECT_NE(boot.Started(kBootManagerDriverProgram), nullptr);
  }
  EXPECT_EQ(Counter(boots[0].store_before), 0u);
  EXPECT_EQ(Counter(boots[0].store_after), 1u);
  EXPECT_EQ(Counter(boots[1].store_before), 1u);
  EXPECT_EQ(Counter(boots[1].store_after), 2u);
  EXPECT_NE(boots[0].store_after.Find(u"VolatileMark", kTestVendor), nullptr);
  EXPECT_EQ(boots[1].store_before.Find(u"VolatileMark", kTestVendor), nullptr);
  // The boot log names every variable write with its outcome.
  bool logged = false;
  for (const std::string& line : boots[1].variable_writes)
    logged = logged || line.find("SetVariable BootCount") != std::string::npos;
  EXPECT_TRUE(logged) << boots[1].boot_log;
}

TEST(ScenarioBoots, AVolatileInitialVariableIsRefused) {
  Scenario scenario = TwoBootScenario();
  scenario.AddVariable(u"Mark", kTestVendor, EFI_VARIABLE_BOOTSERVICE_ACCESS, {1});
  EXPECT_THROW(RunScenario(scenario), std::invalid_argument);
}

}  // namespace
}  // namespace emulator
