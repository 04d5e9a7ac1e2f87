// Whole boots of the boards, repeated with the n-th allocation failing for
// every n up to the number of allocations that boot makes, and with the
// store full from the n-th SetVariable on for every n up to its writes: the
// reference board's first boot and an installed system's boot, and the
// legacy-csm board's disk offered to the legacy BIOS first and its LAN card
// booted only through the legacy BIOS. Each faulted boot must end well:
// handed over to the loader, or still passing through the boot loop when
// its limit stops it. It must catch no fault of the platform (double free,
// TPL misuse), keep no pool beyond what the clean boot keeps, and leave
// every variable the clean boot leaves alone as it was.
//
// `make test` plays every n-th allocation of a sweep, n its stride (7 for
// the reference boots, larger for the dearer legacy ones), unless the
// environment's SWEEP_STRIDE says otherwise for all; `make sweep` plays every n.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "emulator/scenario/scenario_runner.h"
#include "tests/robustness/board_boots.h"

namespace {

using namespace emulator;
using robustness::LiveMemoryByType;

enum class Fault { Allocation, StoreFull };

struct SweepCase {
  const char* board;
  const char* scenario;
  const char* loader;  // the program that takes the machine over; null: none does, the loop goes on
  Fault fault;
  UINT64 stride = 7;  // of an allocation sweep in `make test`; a store-full sweep plays every n
  // Boot-loop passes a boot may begin, in place of the scenario's time limit;
  // 0: the scenario's own limits.
  UINT64 loop_passes = 0;
};
void PrintTo(const SweepCase& sweep, std::ostream* os) { *os << sweep.board << " " << sweep.scenario; }

const SweepCase kReferenceSweeps[] = {
    {"reference", "first-boot", "osloader", Fault::Allocation},
    {"reference", "installed-os", "grub", Fault::Allocation},
    {"reference", "first-boot", "osloader", Fault::StoreFull},
    {"reference", "installed-os", "grub", Fault::StoreFull},
};

const SweepCase kLegacyCsmSweeps[] = {
    {"legacy-csm", "legacy-first", "osloader", Fault::Allocation, 17},
    {.board = "legacy-csm", .scenario = "legacy-lan", .loader = nullptr, .fault = Fault::Allocation, .stride = 17,
     .loop_passes = 3},
    {"legacy-csm", "legacy-first", "osloader", Fault::StoreFull},
    {.board = "legacy-csm", .scenario = "legacy-lan", .loader = nullptr, .fault = Fault::StoreFull, .loop_passes = 3},
};

// Each allocation sweep is split over this many test cases, which ctest runs side by side.
constexpr UINT64 kShards = 4;

UINT64 AllocationStride(const SweepCase& sweep) {
  const char* text = std::getenv("SWEEP_STRIDE");
  const UINT64 stride = text != nullptr ? std::strtoull(text, nullptr, 10) : sweep.stride;
  return stride == 0 ? 1 : stride;
}

// How a boot that the loader should take over, or that should keep going
// round the boot loop, ended wrongly; "" when it did not.
std::string WrongEnd(const ScenarioBoot& boot, const SweepCase& sweep) {
  switch (boot.end) {
    case ScenarioEnd::HandedOver:
      if (sweep.loader == nullptr || boot.end_detail != std::string("ExitBootServices by ") + sweep.loader)
        return "handed over to the wrong image: " + boot.end_detail + "\n";
      return "";
    case ScenarioEnd::Hang:
    case ScenarioEnd::AttemptLimit:
      // Stopped by its limit: only right when the boot loop was going round.
      if (boot.loop_passes < 2)
        return std::string("stopped outside the boot loop: ") + ScenarioEndName(boot.end) + " (" +
               boot.end_detail + ")\n";
      return "";
    case ScenarioEnd::NoBds:
      // Only when the platform could not load the driver at all.
      if (boot.Started("BootManagerDriver") != nullptr) return "the boot manager started but no BDS was installed\n";
      return "";
    default:
      return std::string("ended as ") + ScenarioEndName(boot.end) + " (" + boot.end_detail + ")\n";
  }
}

// The variables of the store before the boot that the clean boot left byte-identical.
std::vector<const Variable*> UntouchedByCleanBoot(const ScenarioBoot& clean) {
  std::vector<const Variable*> untouched;
  for (const Variable* before : clean.store_before.List()) {
    const Variable* after = clean.store_after.Find(before->name, before->guid);
    if (after != nullptr && after->data == before->data && after->attributes == before->attributes)
      untouched.push_back(before);
  }
  return untouched;
}

// What is wrong with one faulted boot; "" when nothing is.
std::string Verdict(const ScenarioBoot& boot, const SweepCase& sweep, const LiveMemoryByType& clean_memory,
                    const std::vector<const Variable*>& untouched) {
  std::string wrong = WrongEnd(boot, sweep);
  if (robustness::CountLogLines(boot.boot_log, "fault") != 0) wrong += "the platform caught a fault\n";
  // A boot ends in the middle of a pass (the loader took over inside it, or
  // the limit stopped it), holding what the frames of that pass hold: the
  // pool is judged at the start of the last pass, between two passes.
  const std::string leaked =
      robustness::MemoryBeyond(robustness::CountLiveMemory(boot.leaks_at_last_loop_pass), clean_memory);
  if (!leaked.empty()) wrong += "pool kept beyond the clean boot's:\n" + leaked;
  for (const Variable* before : untouched) {
    const Variable* after = boot.store_after.Find(before->name, before->guid);
    if (after == nullptr || after->data != before->data)
      wrong += "variable " + std::string(before->name.begin(), before->name.end()) +
               (after == nullptr ? " was deleted\n" : " was changed\n");
  }
  return wrong;
}

class BootFaultSweep : public ::testing::TestWithParam<std::tuple<SweepCase, UINT64>> {};

TEST_P(BootFaultSweep, EveryFaultedBootEndsWellAndKeepsNoPoolOrVariableDamage) {
  const auto& [sweep, shard] = GetParam();
  Scenario scenario = robustness::BoardScenario(sweep.board, sweep.scenario);
  if (sweep.loop_passes != 0) {
    // A scenario whose loop never ends is cut short by its time limit, which
    // leaves no room for a faulted boot that waits out the default hotkey
    // window (a Timeout it could not read); the passes bound it instead.
    scenario.limits.max_loop_passes = sweep.loop_passes;
    scenario.limits.max_time_ms = ScenarioLimits{}.max_time_ms;
  }
  const ScenarioBoot clean = RunScenario(scenario).at(0);
  if (sweep.loader != nullptr) ASSERT_EQ(clean.end, ScenarioEnd::HandedOver) << clean.end_detail;
  ASSERT_EQ(WrongEnd(clean, sweep), "");
  const LiveMemoryByType clean_memory = robustness::CountLiveMemory(clean.leaks_at_last_loop_pass);
  const std::vector<const Variable*> untouched = UntouchedByCleanBoot(clean);

  const bool allocations = sweep.fault == Fault::Allocation;
  const UINT64 last = allocations ? clean.allocations : clean.variable_write_calls;
  ASSERT_GT(last, 0u);
  // The store-full sweeps are short: every n, all in shard 0.
  const UINT64 stride = allocations ? AllocationStride(sweep) : 1;
  const UINT64 shards = allocations ? kShards : 1;
  UINT64 played = 0;
  for (UINT64 n = 1 + shard * stride; n <= last; n += shards * stride) {
    Scenario faulted = scenario;
    if (allocations)
      faulted.Boot(0).faults.fail_allocation = n;
    else
      faulted.Boot(0).faults.store_full_from_write = n;
    const ScenarioBoot boot = RunScenario(faulted).at(0);
    EXPECT_EQ(Verdict(boot, sweep, clean_memory, untouched), "")
        << (allocations ? "allocation " : "store full from write ") << n << " of " << last;
    ++played;
  }
  EXPECT_GT(played, 0u);
}

std::string SweepName(const ::testing::TestParamInfo<std::tuple<SweepCase, UINT64>>& info) {
  const auto& [sweep, shard] = info.param;
  std::string name = sweep.scenario;
  for (char& c : name)
    if (c == '-') c = '_';
  name += sweep.fault == Fault::Allocation ? "_allocation_failure" : "_store_full";
  return name + "_" + std::to_string(shard);
}

template <size_t N>
std::vector<std::tuple<SweepCase, UINT64>> SweepShards(const SweepCase (&sweeps)[N]) {
  std::vector<std::tuple<SweepCase, UINT64>> shards;
  for (const SweepCase& sweep : sweeps)
    for (UINT64 shard = 0; shard < (sweep.fault == Fault::Allocation ? kShards : 1); ++shard)
      shards.emplace_back(sweep, shard);
  return shards;
}

INSTANTIATE_TEST_SUITE_P(ReferenceBoard, BootFaultSweep, ::testing::ValuesIn(SweepShards(kReferenceSweeps)),
                         SweepName);
INSTANTIATE_TEST_SUITE_P(LegacyCsmBoard, BootFaultSweep, ::testing::ValuesIn(SweepShards(kLegacyCsmSweeps)),
                         SweepName);

}  // namespace
