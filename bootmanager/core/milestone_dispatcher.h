// Running a milestone: the platform's hooks are asked whether they take the
// step over, are told before and after it, and the default task runs unless a
// hook handled or replaced it.
#pragma once

#include "protocols/milestone_task.h"
#include "uefi/uefi.h"

namespace bootmanager {

// The boot manager's own work for a milestone. Most tasks ignore both
// arguments.
typedef EFI_STATUS (*MILESTONE_TASK)(VOID* Context, UINT32 ContextSize);

// Runs milestone `MilestoneId` with `DefaultTask` (never null):
//   - every hook is queried; Handled from any hook (answered with a status
//     that is not an error) ends the dispatch with EFI_SUCCESS, nobody
//     notified and nothing run;
//   - otherwise every hook is notified before; with Override from any hook
//     every hook gets the replace phase and the last status other than
//     EFI_UNSUPPORTED is the result (EFI_SUCCESS when there is none), else
//     the default task runs and its status is the result;
//   - every hook is notified after.
// The hooks are the MILESTONE_TASK_PROTOCOL instances installed when the
// dispatch starts; one installed meanwhile takes part from the next dispatch
// on. EFI_OUT_OF_RESOURCES, with nothing run, when there is no pool for the
// list of hooks.
EFI_STATUS DispatchMilestone(UINT32 MilestoneId, MILESTONE_TASK DefaultTask, VOID* Context,
                             UINT32 ContextSize);
// DispatchMilestone, except that without pool for the list of hooks the
// default task still runs, unhooked, and its status is the result. For the
// milestone whose skipping would leave the platform without any boot.
EFI_STATUS DispatchMilestoneOrRunUnhooked(UINT32 MilestoneId, MILESTONE_TASK DefaultTask, VOID* Context,
                                          UINT32 ContextSize);

// DispatchMilestone wrapped in the performance measurement `token` of module
// "BootManager".
EFI_STATUS DispatchMeasuredMilestone(const CHAR16* token, UINT32 MilestoneId, MILESTONE_TASK DefaultTask,
                                     VOID* Context, UINT32 ContextSize);
// The same without a context record, as most milestones are run.
EFI_STATUS DispatchMeasuredMilestone(const CHAR16* token, UINT32 MilestoneId, MILESTONE_TASK DefaultTask);

}  // namespace bootmanager
