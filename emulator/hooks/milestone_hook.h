// A scriptable platform hook for the boot manager's milestones: one
// MILESTONE_TASK_PROTOCOL instance on a handle of its own, whose Query and
// Notify answers a test sets, and which records every call it receives.
//
//   emulator::MilestoneHook hook("late-connect");
//   hook.AnswerQuery(MILESTONE_CONNECT_DEVICES, {.override = true});
//   hook.AnswerNotify(MILESTONE_CONNECT_DEVICES, MILESTONE_PHASE_REPLACE, EFI_DEVICE_ERROR);
//   hook.OnQuery(MILESTONE_BOOT_MENU, [](std::span<UINT8> context) { context[2] = 0; });
//
// Unless told otherwise a hook answers every Query with EFI_SUCCESS and
// neither Handled nor Override, the before and after phases with
// EFI_SUCCESS, and the replace phase with EFI_UNSUPPORTED (it has nothing to
// replace the step with). Every call is appended to the boot log as kind
// "milestone", text "<name> <query|before|after|replace> <id>", so that it
// interleaves with the other records of the boot.
//
// The members of the protocol receive no interface pointer, so each live hook
// takes one of kMaxHooks fixed entry points. A hook is installed on the
// current platform when constructed (it may be constructed inside another
// hook's action, as a driver that loads during a milestone would install its
// hook) and uninstalled when destroyed, if that platform still exists.
// Actions run inside the driver's call; one may end the boot (EndBoot): a
// hook keeps nothing on its own stack while an action runs.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocols/milestone_task.h"
#include "uefi/uefi.h"

namespace emulator {

class Platform;

struct MilestoneAnswer {
  EFI_STATUS status = EFI_SUCCESS;
  bool handled = false;
  bool override = false;
};

enum class MilestoneCallKind { Query, Before, After, Replace };
const char* MilestoneCallKindName(MilestoneCallKind kind);

struct MilestoneCall {
  MilestoneCallKind kind;
  UINT32 milestone;
  std::vector<UINT8> context;  // the record as the hook received it (empty without one)
  UINT32 context_size;         // as passed, also when the context pointer was null
  UINT64 time;                 // virtual ticks
};

class MilestoneHook {
 public:
  static constexpr size_t kMaxHooks = 16;
  // Reads and may change the context record of the call (empty without one).
  using Action = std::function<void(std::span<UINT8> context)>;

  // Installs the hook on a new handle of the current platform; throws
  // std::logic_error without a platform or when kMaxHooks hooks are live.
  explicit MilestoneHook(std::string name = "hook");
  ~MilestoneHook();
  MilestoneHook(const MilestoneHook&) = delete;
  MilestoneHook& operator=(const MilestoneHook&) = delete;

  const std::string& Name() const { return name_; }
  EFI_HANDLE Handle() const { return handle_; }
  MILESTONE_TASK_PROTOCOL* Interface() { return &protocol_; }

  // The answer to Query for one milestone, or for every milestone without
  // an answer of its own.
  void AnswerQuery(UINT32 milestone, MilestoneAnswer answer) { query_answers_[milestone] = answer; }
  void AnswerEveryQuery(MilestoneAnswer answer) { default_answer_ = answer; }
  // The status Notify returns for one phase of one milestone.
  void AnswerNotify(UINT32 milestone, UINT32 phase, EFI_STATUS status) {
    notify_answers_[{milestone, phase}] = status;
  }
  // Adds an action that runs before the answer is given; the actions of one
  // call run in the order they were added.
  void OnQuery(UINT32 milestone, Action action) { query_actions_[milestone].push_back(std::move(action)); }
  void OnNotify(UINT32 milestone, UINT32 phase, Action action) {
    notify_actions_[{milestone, phase}].push_back(std::move(action));
  }

  const std::vector<MilestoneCall>& Calls() const { return calls_; }
  // The calls of one kind, milestone numbers only, in order.
  std::vector<UINT32> MilestonesOf(MilestoneCallKind kind) const;

  // The entry points, called by the slot trampolines.
  EFI_STATUS Query(UINT32 milestone, VOID* context, UINT32 context_size, BOOLEAN* handled, BOOLEAN* override);
  EFI_STATUS Notify(UINT32 milestone, UINT32 phase, VOID* context, UINT32 context_size);

 private:
  void Record(MilestoneCallKind kind, UINT32 milestone, VOID* context, UINT32 context_size);
  static void RunActions(std::deque<Action>* actions, VOID* context, UINT32 context_size);

  std::string name_;
  Platform* platform_;
  size_t slot_;
  EFI_HANDLE handle_ = nullptr;
  MILESTONE_TASK_PROTOCOL protocol_{};
  MilestoneAnswer default_answer_;
  std::map<UINT32, MilestoneAnswer> query_answers_;
  std::map<std::pair<UINT32, UINT32>, EFI_STATUS> notify_answers_;
  // Deques, so that an action may add actions while it runs.
  std::map<UINT32, std::deque<Action>> query_actions_;
  std::map<std::pair<UINT32, UINT32>, std::deque<Action>> notify_actions_;
  std::vector<MilestoneCall> calls_;
};

}  // namespace emulator
