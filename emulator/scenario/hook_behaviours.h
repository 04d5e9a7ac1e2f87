// The platform hooks of a boot set from the scenario's protocol behaviour
// table:
//
//   "StatusCode": {"status": "EFI_DEVICE_ERROR"}        what ReportStatusCode answers
//   "Milestone":  {"query.11": "override",              the watcher's answers, per milestone:
//                  "replace.11": "EFI_SUCCESS",          handled / override / handled+override,
//                  "before.20": "EFI_ABORTED"}           and the status of a phase
//
// A setting that does not parse is reported in the boot log and left out.
#pragma once

#include "emulator/hooks/milestone_hook.h"
#include "emulator/hooks/status_code_listener.h"
#include "emulator/scenario/protocol_behaviour.h"

namespace emulator {

void ApplyHookBehaviours(const ProtocolBehaviours& behaviours, StatusCodeListener& status_codes,
                         MilestoneHook& milestones);

// "EFI_NOT_FOUND" or a number; nothing for anything else.
std::optional<EFI_STATUS> ParseStatusText(std::string_view text);

}  // namespace emulator
