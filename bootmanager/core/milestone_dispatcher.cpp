/*
 * Runs one milestone as a fixed sequence over a snapshot of the installed hooks: query them,
 * notify before, replace or run the default task, notify after. The public functions differ only
 * in what happens without pool for the snapshot and in whether a measurement brackets the run. No
 * state is kept here between calls, so a running task can itself dispatch another milestone, as
 * RunDiagnostics does through ReportProgress.
 */
#include "core/milestone_dispatcher.h"

#include "lib/performance_measurement.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"

namespace bootmanager {
namespace {

// A hook's answer is read as the byte it wrote: any non-zero byte is TRUE,
// so a hook that stores 0xFF instead of 1 is not misread.
bool AnsweredTrue(const BOOLEAN* answer) {
  UINT8 byte;
  __builtin_memcpy(&byte, answer, 1);
  return byte != 0;
}

// The hooks installed now, in handle-buffer order; an entry stays null for a
// handle whose interface cannot be fetched.
struct HookSnapshot {
  PoolBuffer<MILESTONE_TASK_PROTOCOL*> hooks;
  UINTN count = 0;
};

EFI_STATUS TakeSnapshot(HookSnapshot* snapshot) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  // Any failure to locate handles counts as having no hooks: the snapshot stays empty and Dispatch
  // goes on to the default task.
  if (EFI_ERROR(LocateHandlesByProtocol(&MILESTONE_TASK_PROTOCOL_GUID, &count, handles.Out())) ||
      !handles)
    return EFI_SUCCESS;
  if (count == 0) return EFI_SUCCESS;
  snapshot->hooks.Reset(AllocateZeroBootPool(count * sizeof(MILESTONE_TASK_PROTOCOL*)));
  if (!snapshot->hooks) return EFI_OUT_OF_RESOURCES;
  snapshot->count = count;
  for (UINTN i = 0; i < count; ++i) {
    VOID* hook = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles.Get()[i], &MILESTONE_TASK_PROTOCOL_GUID, &hook)))
      snapshot->hooks.Get()[i] = static_cast<MILESTONE_TASK_PROTOCOL*>(hook);
  }
  return EFI_SUCCESS;
}

EFI_STATUS Dispatch(UINT32 MilestoneId, MILESTONE_TASK DefaultTask, VOID* Context, UINT32 ContextSize,
                    bool runUnhookedWithoutSnapshot) {
  HookSnapshot snapshot;
  if (EFI_ERROR(TakeSnapshot(&snapshot)))
    return runUnhookedWithoutSnapshot ? DefaultTask(Context, ContextSize) : EFI_OUT_OF_RESOURCES;
  MILESTONE_TASK_PROTOCOL* const* hooks = snapshot.hooks.Get();
  const UINTN count = snapshot.count;

  bool handled = false;
  bool override = false;
  for (UINTN i = 0; i < count; ++i) {
    if (hooks[i] == nullptr) continue;
    BOOLEAN hookHandled = false;
    BOOLEAN hookOverride = false;
    // The answers of a hook that failed its query are not looked at.
    if (EFI_ERROR(hooks[i]->Query(MilestoneId, Context, ContextSize, &hookHandled, &hookOverride))) continue;
    // The answers are only collected here and acted on after the loop, so a hook that claims the
    // milestone does not keep later hooks from being queried.
    handled = handled || AnsweredTrue(&hookHandled);
    override = override || AnsweredTrue(&hookOverride);
  }
  if (handled) return EFI_SUCCESS;

  for (UINTN i = 0; i < count; ++i)
    if (hooks[i] != nullptr) hooks[i]->Notify(MilestoneId, MILESTONE_PHASE_BEFORE, Context, ContextSize);

  EFI_STATUS result = EFI_SUCCESS;
  if (override) {
    for (UINTN i = 0; i < count; ++i) {
      if (hooks[i] == nullptr) continue;
      // The last status other than EFI_UNSUPPORTED wins: EFI_SUCCESS, EFI_DEVICE_ERROR,
      // EFI_UNSUPPORTED in turn give EFI_DEVICE_ERROR, while a later EFI_SUCCESS would replace
      // that error.
      const EFI_STATUS status = hooks[i]->Notify(MilestoneId, MILESTONE_PHASE_REPLACE, Context, ContextSize);
      if (status != EFI_UNSUPPORTED) result = status;
    }
  } else {
    result = DefaultTask(Context, ContextSize);
  }

  // Reached even when the task or a replacement failed, so each before phase gets its after phase;
  // the statuses returned here do not change the result.
  for (UINTN i = 0; i < count; ++i)
    if (hooks[i] != nullptr) hooks[i]->Notify(MilestoneId, MILESTONE_PHASE_AFTER, Context, ContextSize);
  return result;
}

}  // namespace

EFI_STATUS DispatchMilestone(UINT32 MilestoneId, MILESTONE_TASK DefaultTask, VOID* Context,
                             UINT32 ContextSize) {
  return Dispatch(MilestoneId, DefaultTask, Context, ContextSize, false);
}

EFI_STATUS DispatchMilestoneOrRunUnhooked(UINT32 MilestoneId, MILESTONE_TASK DefaultTask, VOID* Context,
                                          UINT32 ContextSize) {
  return Dispatch(MilestoneId, DefaultTask, Context, ContextSize, true);
}

EFI_STATUS DispatchMeasuredMilestone(const CHAR16* token, UINT32 MilestoneId, MILESTONE_TASK DefaultTask,
                                     VOID* Context, UINT32 ContextSize) {
  // The status is held until the measurement has ended, so a failing milestone still closes it,
  // with the same token and module.
  StartMeasurement(nullptr, token, kBootManagerModule, 0);
  const EFI_STATUS status = DispatchMilestone(MilestoneId, DefaultTask, Context, ContextSize);
  EndMeasurement(nullptr, token, kBootManagerModule, 0);
  return status;
}

EFI_STATUS DispatchMeasuredMilestone(const CHAR16* token, UINT32 MilestoneId, MILESTONE_TASK DefaultTask) {
  return DispatchMeasuredMilestone(token, MilestoneId, DefaultTask, nullptr, 0);
}

}  // namespace bootmanager
