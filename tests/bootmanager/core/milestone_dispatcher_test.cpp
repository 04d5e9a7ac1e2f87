// The milestone dispatcher: how hooks' answers decide what runs and what is
// returned.
#include "bootmanager/core/milestone_dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "bootmanager/lib/service_tables.h"
#include "emulator/core/boot_log.h"
#include "emulator/hooks/milestone_hook.h"
#include "emulator/hooks/performance_recorder.h"
#include "tests/bootmanager/core/bds_platform.h"

namespace {

using emulator::MilestoneAnswer;
using emulator::MilestoneHook;

// Runs DispatchMilestone with scripted hooks and compares the order of calls, the returned status
// and the context bytes with what each case expects. The Dispatch test turns every HookScript of a
// DispatchCase into an installed MilestoneHook, dispatches DefaultTask and rebuilds the call order
// from the boot log, to which both hooks and task write. The task's answer and the bytes it saw
// pass through two file-level variables, so task_status must be set before a dispatch whose result
// matters. The remaining tests cover nesting, failed allocation and measuring.
constexpr UINT32 kMilestone = MILESTONE_RUN_DIAGNOSTICS;

// What the default task saw and answers.
EFI_STATUS task_status = EFI_SUCCESS;
// Is overwritten only when the default task runs. After a replaced or handled step it still holds
// the bytes of an earlier dispatch, so such cases must not state an expectation for it.
std::vector<UINT8> task_context;

EFI_STATUS DefaultTask(VOID* context, UINT32 size) {
  emulator::AppendBootLog("milestone", "task");
  const auto* bytes = static_cast<const UINT8*>(context);
  // A null context gives an empty copy whatever the size says, so nothing is read through the null
  // pointer.
  task_context.assign(bytes, bytes + (context != nullptr ? size : 0));
  return task_status;
}

struct HookScript {
  MilestoneAnswer query;
  // Unsupported means that the hook did not do the step. As the default it keeps a hook that was
  // scripted without a replace status from deciding the result.
  EFI_STATUS replace = EFI_UNSUPPORTED;
  // A context byte the hook changes: in its Query, its before or its after phase.
  enum class Edit { None, InQuery, InBefore, InAfter } edit = Edit::None;
  // Used only when edit is not None, so the default offset of 0 does not touch the first byte.
  size_t edit_offset = 0;
  UINT8 edit_value = 0;
};

struct DispatchCase {
  const char* what;
  std::vector<HookScript> hooks;  // named a, b, ... in installation order
  EFI_STATUS expected;
  std::vector<std::string> calls;         // "<hook> <phase>" and "task", in order
  // Empty means unchecked, not that the task saw no bytes.
  std::vector<UINT8> task_context = {};   // what the default task saw, when given
  std::vector<UINT8> context = {};        // the caller's record; the milestone 11 record when empty
  std::vector<UINT8> context_after = {};  // the caller's record afterwards, when given
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.what; }

// The milestone 11 record as the main sequence dispatches it: boot mode 0, ConnectAll FALSE.
const std::vector<UINT8> kConnectContext = {0, 0, 0, 0, 0, 0, 0, 0};
// The same record with the byte at offset 4 set. The bytes are written out while the hooks write
// through offsetof, so a changed structure layout makes the cases fail.
const std::vector<UINT8> kConnectAllContext = {0, 0, 0, 0, 1, 0, 0, 0};
constexpr size_t kConnectAll = offsetof(CONNECT_DEVICES_CONTEXT, ConnectAll);
// The boot loop's record during the first pass: Attempt 1, NoHotkeyLaunch 0, RunBootOrder 1.
const std::vector<UINT8> kLoopContext = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// Differs from the record above only in the byte at offset 2, RunBootOrder.
const std::vector<UINT8> kLoopWithoutBootOrder = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr size_t kRunBootOrder = offsetof(BOOT_LOOP_CONTEXT, RunBootOrder);

// Each phase goes through all hooks in installation order before the next phase begins; the calls
// are not grouped by hook.
const std::vector<std::string> kPlainRun = {"a query", "b query", "a before", "b before",
                                            "task",    "a after", "b after"};
// One override is enough to send the replace phase to every hook. It stands in for the task only:
// before and after are still notified.
const std::vector<std::string> kReplaced = {"a query",   "b query",   "a before", "b before",
                                            "a replace", "b replace", "a after",  "b after"};

// The default task answers EFI_ABORTED, a status no scripted hook uses, so that result proves the
// task ran and its status was passed on. A replaced step starts from success, and each replace
// status other than unsupported takes over: device error then success gives success, device error
// then unsupported stays device error. A query answer counts unless its status is an error; UEFI
// warnings have the top bit clear and therefore count. Handled wins over override.
const DispatchCase kCases[] = {
    {"no hook: the default task runs and its status is the result", {}, EFI_ABORTED, {"task"}},
    {"hooks that answer nothing watch the default task", {{}, {}}, EFI_ABORTED, kPlainRun},
    {"override by the first hook: every hook replaces, replace statuses unsupported then device error",
     {{.query = {.override = true}, .replace = EFI_UNSUPPORTED}, {.replace = EFI_DEVICE_ERROR}},
     EFI_DEVICE_ERROR,
     kReplaced},
    {"override: device error then unsupported gives device error",
     {{.query = {.override = true}, .replace = EFI_DEVICE_ERROR}, {.replace = EFI_UNSUPPORTED}},
     EFI_DEVICE_ERROR,
     kReplaced},
    {"override: two unsupported give success", {{.query = {.override = true}}, {}}, EFI_SUCCESS, kReplaced},
    {"override: the last status that is not unsupported decides",
     {{.query = {.override = true}, .replace = EFI_DEVICE_ERROR}, {.replace = EFI_SUCCESS}},
     EFI_SUCCESS,
     kReplaced},
    {"handled and override: success, every hook queried, nobody notified",
     {{.query = {.handled = true}}, {.query = {.override = true}}},
     EFI_SUCCESS,
     {"a query", "b query"}},
    {"handled answered with an error is ignored",
     {{.query = {.status = EFI_DEVICE_ERROR, .handled = true}}, {}},
     EFI_ABORTED,
     kPlainRun},
    {"override answered with an error is ignored",
     {{.query = {.status = EFI_NOT_READY, .override = true}}, {}},
     EFI_ABORTED,
     kPlainRun},
    {"a warning is not an error: handled counts",
     {{.query = {.status = EFI_WARN_UNKNOWN_GLYPH, .handled = true}}, {}},
     EFI_SUCCESS,
     {"a query", "b query"}},
    {"ConnectAll set during Query reaches the default task",
     {{.edit = HookScript::Edit::InQuery, .edit_offset = kConnectAll, .edit_value = 1}, {}},
     EFI_ABORTED,
     kPlainRun,
     kConnectAllContext},
    {"ConnectAll set before the step reaches the default task",
     {{}, {.edit = HookScript::Edit::InBefore, .edit_offset = kConnectAll, .edit_value = 1}},
     EFI_ABORTED,
     kPlainRun,
     kConnectAllContext},
    {"RunBootOrder cleared during Query is what the boot loop reads for its next pass",
     {{.edit = HookScript::Edit::InQuery, .edit_offset = kRunBootOrder, .edit_value = 0}, {}},
     EFI_ABORTED,
     kPlainRun,
     kLoopWithoutBootOrder,
     kLoopContext,
     kLoopWithoutBootOrder},
    {"RunBootOrder cleared after the step is what the boot loop reads for its next pass",
     {{}, {.edit = HookScript::Edit::InAfter, .edit_offset = kRunBootOrder, .edit_value = 0}},
     EFI_ABORTED,
     kPlainRun,
     kLoopContext,
     kLoopContext,
     kLoopWithoutBootOrder},
    {"a replaced step still hands the hooks' changes back",
     {{.query = {.override = true},
       .edit = HookScript::Edit::InBefore,
       .edit_offset = kRunBootOrder,
       .edit_value = 0},
      {}},
     EFI_SUCCESS,
     kReplaced,
     {},
     kLoopContext,
     kLoopWithoutBootOrder},
};

class Dispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(Dispatch, FollowsTheHooksAnswers) {
  const DispatchCase& c = GetParam();
  bds_test::BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  std::vector<std::unique_ptr<MilestoneHook>> hooks;
  for (const HookScript& script : c.hooks) {
    // The name comes from the number of hooks already made, so the first is a, the second b,
    // matching the names in the expected calls.
    auto hook = std::make_unique<MilestoneHook>(std::string(1, static_cast<char>('a' + hooks.size())));
    hook->AnswerQuery(kMilestone, script.query);
    hook->AnswerNotify(kMilestone, MILESTONE_PHASE_REPLACE, script.replace);
    // Captures the script by value, because the hook keeps the function beyond this loop pass. It
    // writes into the span it is given, so the change lands in the caller's record.
    auto edit = [script](std::span<UINT8> context) { context[script.edit_offset] = script.edit_value; };
    if (script.edit == HookScript::Edit::InQuery) hook->OnQuery(kMilestone, edit);
    if (script.edit == HookScript::Edit::InBefore) hook->OnNotify(kMilestone, MILESTONE_PHASE_BEFORE, edit);
    if (script.edit == HookScript::Edit::InAfter) hook->OnNotify(kMilestone, MILESTONE_PHASE_AFTER, edit);
    hooks.push_back(std::move(hook));
  }
  task_status = EFI_ABORTED;
  // A copy, since the hooks write into it and the shared constants must stay intact for the other
  // cases.
  std::vector<UINT8> context = c.context.empty() ? kConnectContext : c.context;
  const size_t mark = platform.LogMark();

  EXPECT_EQ(bootmanager::DispatchMilestone(kMilestone, DefaultTask, context.data(), context.size()),
            c.expected);

  std::vector<std::string> calls;
  for (std::string line : platform.LogOf({"milestone"}, mark)) {
    line = line.substr(std::string("milestone: ").size());
    // Drops the milestone number at the end: "milestone: a query 7" has become "a query 7" and now
    // becomes "a query". The task's line carries no number and is kept whole.
    calls.push_back(line == "task" ? line : line.substr(0, line.rfind(' ')));
  }
  EXPECT_EQ(calls, c.calls);
  if (!c.task_context.empty()) EXPECT_EQ(task_context, c.task_context);
  if (!c.context_after.empty()) EXPECT_EQ(context, c.context_after);
  // Hooks get the caller's record itself, with its size, at every call.
  for (const auto& hook : hooks)
    for (const auto& call : hook->Calls()) EXPECT_EQ(call.context_size, context.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, Dispatch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DispatchCase>& info) {
                           return "Case" + std::to_string(info.index);
                         });

TEST(DispatchMilestone, AHookInstalledDuringAMilestoneTakesPartFromTheNextDispatchOn) {
  bds_test::BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  MilestoneHook first("first");
  std::unique_ptr<MilestoneHook> late;
  // The outer dispatch has already settled its list of hooks when it reaches this phase, so the
  // new hook can first be seen by the dispatch nested in the task.
  first.OnNotify(kMilestone, MILESTONE_PHASE_BEFORE,
                 [&](std::span<UINT8>) { late = std::make_unique<MilestoneHook>("late"); });
  // The task dispatches a milestone of its own, as the console milestone does.
  static constexpr auto nested = [](VOID*, UINT32) -> EFI_STATUS {
    return bootmanager::DispatchMilestone(MILESTONE_PROGRESS_UPDATE, DefaultTask, nullptr, 0);
  };

  bootmanager::DispatchMilestone(kMilestone, nested, nullptr, 0);
  // Stops the test here if the callback never ran, since late is dereferenced below.
  ASSERT_NE(late, nullptr);
  bootmanager::DispatchMilestone(MILESTONE_TPM_CHECK, DefaultTask, nullptr, 0);

  // The outer milestone is absent from both lists. Its query was over before the hook existed, and
  // its after phase keeps to the list made at the start, even though the hook is installed by
  // then.
  EXPECT_EQ(late->MilestonesOf(emulator::MilestoneCallKind::Query),
            (std::vector<UINT32>{MILESTONE_PROGRESS_UPDATE, MILESTONE_TPM_CHECK}));
  EXPECT_EQ(late->MilestonesOf(emulator::MilestoneCallKind::After),
            (std::vector<UINT32>{MILESTONE_PROGRESS_UPDATE, MILESTONE_TPM_CHECK}));
  // The nested dispatch finishes inside the outer task, so its after phase comes before that of
  // the outer milestone.
  EXPECT_EQ(first.MilestonesOf(emulator::MilestoneCallKind::After),
            (std::vector<UINT32>{MILESTONE_PROGRESS_UPDATE, kMilestone, MILESTONE_TPM_CHECK}));
}

TEST(DispatchMilestone, WithoutPoolForTheHookListRunsNothing) {
  bds_test::BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  // Installed before the failure is armed, so that the count begins with the dispatcher's own
  // allocations.
  MilestoneHook hook("a");
  // The first allocation is the handle buffer, the second the list of hooks.
  platform.Core().Memory().FailNthAllocation(2);
  const size_t mark = platform.LogMark();
  // Limits the leak check to what the dispatch allocates. The handle buffer is obtained before the
  // failure, so an early return that forgot to free it would show up as a live allocation.
  const UINT64 allocations = platform.Core().Memory().NextSequence();

  EXPECT_EQ(bootmanager::DispatchMilestone(kMilestone, DefaultTask, nullptr, 0), EFI_OUT_OF_RESOURCES);
  EXPECT_TRUE(platform.LogOf({"milestone"}, mark).empty());
  EXPECT_TRUE(platform.Core().Memory().LiveAllocations(allocations).empty());
}

TEST(DispatchMilestone, MeasuredDispatchWrapsTheStepInItsToken) {
  bds_test::BdsPlatform platform;
  platform.UseTablesWithoutDriver();
  emulator::PerformanceRecorder recorder;
  MilestoneHook hook("a");
  const size_t mark = platform.LogMark();

  bootmanager::DispatchMeasuredMilestone(u"RunDiagnostics", kMilestone, DefaultTask);

  // The queries and both notifications lie inside the measured span, not just the task. The token
  // gets the prefix BootManager: in the log, and 7 is the value of kMilestone.
  EXPECT_EQ(platform.LogOf({"milestone", "measure"}, mark),
            (std::vector<std::string>{"measure: start BootManager:RunDiagnostics", "milestone: a query 7",
                                      "milestone: a before 7", "milestone: task", "milestone: a after 7",
                                      "measure: end BootManager:RunDiagnostics"}));
}

}  // namespace
