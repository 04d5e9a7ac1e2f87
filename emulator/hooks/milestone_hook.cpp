/*
 * Routes the boot manager's milestone calls to scripted hook objects. Each hook takes a slot in a
 * shared table, and its protocol gets the pair of functions compiled for that slot, which look the
 * hook up again on every call. A call is first recorded, then its actions run, and only then is
 * the answer looked up. Destruction removes the protocol and empties the slot for reuse.
 */
#include "emulator/hooks/milestone_hook.h"

#include <array>
#include <stdexcept>

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"

namespace emulator {
namespace {

std::array<MilestoneHook*, MilestoneHook::kMaxHooks> live_hooks{};

// Slot is baked into each instantiation, so the function itself identifies its hook. Being
// noexcept, it terminates the program if an action's exception escapes, so nothing unwinds into
// the driver.
template <size_t Slot>
EFI_STATUS EFIAPI QueryEntry(UINT32 milestone, VOID* context, UINT32 context_size, BOOLEAN* handled,
                             BOOLEAN* override) noexcept {
  MilestoneHook* hook = live_hooks[Slot];
  return hook != nullptr ? hook->Query(milestone, context, context_size, handled, override) : EFI_UNSUPPORTED;
}

template <size_t Slot>
EFI_STATUS EFIAPI NotifyEntry(UINT32 milestone, UINT32 phase, VOID* context, UINT32 context_size) noexcept {
  MilestoneHook* hook = live_hooks[Slot];
  return hook != nullptr ? hook->Notify(milestone, phase, context, context_size) : EFI_UNSUPPORTED;
}

struct EntryPoints {
  MILESTONE_QUERY query;
  MILESTONE_NOTIFY notify;
};

// Expands to one pair per index, so element n holds the functions that read slot n.
template <size_t... Slots>
constexpr std::array<EntryPoints, sizeof...(Slots)> MakeEntryPoints(std::index_sequence<Slots...>) {
  return {{{QueryEntry<Slots>, NotifyEntry<Slots>}...}};
}

constexpr auto kEntryPoints = MakeEntryPoints(std::make_index_sequence<MilestoneHook::kMaxHooks>());

size_t TakeSlot(MilestoneHook* hook) {
  for (size_t slot = 0; slot < live_hooks.size(); ++slot) {
    if (live_hooks[slot] == nullptr) {
      live_hooks[slot] = hook;
      return slot;
    }
  }
  throw std::logic_error("too many milestone hooks");
}

// A phase value other than before and after is recorded as a replace call.
MilestoneCallKind KindOfPhase(UINT32 phase) {
  switch (phase) {
    case MILESTONE_PHASE_BEFORE:
      return MilestoneCallKind::Before;
    case MILESTONE_PHASE_AFTER:
      return MilestoneCallKind::After;
    default:
      return MilestoneCallKind::Replace;
  }
}

}  // namespace

const char* MilestoneCallKindName(MilestoneCallKind kind) {
  switch (kind) {
    case MilestoneCallKind::Query:
      return "query";
    case MilestoneCallKind::Before:
      return "before";
    case MilestoneCallKind::After:
      return "after";
    case MilestoneCallKind::Replace:
      return "replace";
  }
  return "unknown";
}

MilestoneHook::MilestoneHook(std::string name)
    : name_(std::move(name)), platform_(Platform::CurrentOrNull()) {
  if (platform_ == nullptr) throw std::logic_error("a milestone hook needs an emulated platform");
  slot_ = TakeSlot(this);
  protocol_.Query = kEntryPoints[slot_].query;
  protocol_.Notify = kEntryPoints[slot_].notify;
  if (EFI_ERROR(platform_->Handles().InstallProtocolInterface(&handle_, &MILESTONE_TASK_PROTOCOL_GUID,
                                                              EFI_NATIVE_INTERFACE, &protocol_))) {
    // The destructor does not run when the constructor throws, so the slot must be given back
    // here.
    live_hooks[slot_] = nullptr;
    throw std::logic_error("the milestone hook could not be installed");
  }
}

MilestoneHook::~MilestoneHook() {
  // The platform may have been destroyed or replaced since construction, and the handle may be
  // gone; the protocol is removed only where it was installed.
  if (Platform::CurrentOrNull() == platform_ && platform_->Handles().IsValid(handle_))
    platform_->Handles().UninstallProtocolInterface(handle_, &MILESTONE_TASK_PROTOCOL_GUID, &protocol_);
  live_hooks[slot_] = nullptr;
}

std::vector<UINT32> MilestoneHook::MilestonesOf(MilestoneCallKind kind) const {
  std::vector<UINT32> milestones;
  for (const auto& call : calls_)
    if (call.kind == kind) milestones.push_back(call.milestone);
  return milestones;
}

// Copies the context, so the record keeps the bytes as they arrived even when an action changes
// them afterwards.
void MilestoneHook::Record(MilestoneCallKind kind, UINT32 milestone, VOID* context, UINT32 context_size) {
  std::vector<UINT8> bytes;
  if (context != nullptr) {
    const auto* first = static_cast<const UINT8*>(context);
    bytes.assign(first, first + context_size);
  }
  calls_.push_back({kind, milestone, std::move(bytes), context_size, platform_->Clock().Now()});
  AppendBootLog("milestone", name_ + " " + MilestoneCallKindName(kind) + " " + std::to_string(milestone));
}

void MilestoneHook::RunActions(std::deque<Action>* actions, VOID* context, UINT32 context_size) {
  const std::span<UINT8> record =
      context != nullptr ? std::span<UINT8>(static_cast<UINT8*>(context), context_size) : std::span<UINT8>();
  // The size is read again on each round, so an action appended by a running one still runs in
  // this call. Appending to a deque leaves existing elements in place, which keeps the running
  // function valid.
  for (size_t i = 0; i < actions->size(); ++i) (*actions)[i](record);
}

EFI_STATUS MilestoneHook::Query(UINT32 milestone, VOID* context, UINT32 context_size, BOOLEAN* handled,
                                BOOLEAN* override) {
  Record(MilestoneCallKind::Query, milestone, context, context_size);
  auto actions = query_actions_.find(milestone);
  if (actions != query_actions_.end()) RunActions(&actions->second, context, context_size);
  // Looked up after the actions, so an action can still set the answer to the call it runs in.
  auto answer = query_answers_.find(milestone);
  const MilestoneAnswer& given = answer != query_answers_.end() ? answer->second : default_answer_;
  if (handled != nullptr) *handled = given.handled;
  if (override != nullptr) *override = given.override;
  return given.status;
}

EFI_STATUS MilestoneHook::Notify(UINT32 milestone, UINT32 phase, VOID* context, UINT32 context_size) {
  Record(KindOfPhase(phase), milestone, context, context_size);
  auto actions = notify_actions_.find({milestone, phase});
  if (actions != notify_actions_.end()) RunActions(&actions->second, context, context_size);
  auto answer = notify_answers_.find({milestone, phase});
  if (answer != notify_answers_.end()) return answer->second;
  return phase == MILESTONE_PHASE_REPLACE ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

}  // namespace emulator
