#include "emulator/runtime/boot_result.h"

#include "emulator/runtime/variable_dump.h"

namespace emulator {

const char* BootEndingReasonName(BootEndingReason reason) {
  switch (reason) {
    case BootEndingReason::kExitBootServices: return "ExitBootServices";
    case BootEndingReason::kResetSystem: return "ResetSystem";
    case BootEndingReason::kWatchdog: return "watchdog";
    case BootEndingReason::kScenarioLimit: return "scenario limit";
    case BootEndingReason::kReturned: return "returned";
    case BootEndingReason::kCrashed: return "crashed";
    case BootEndingReason::kTimedOut: return "timed out";
  }
  return "unknown";
}

BootEnding EndingForReset(const ResetRequest& request) {
  BootEnding ending;
  ending.reason = BootEndingReason::kResetSystem;
  ending.status = request.status;
  ending.reset_type = request.type;
  ending.detail = NameText(request.text);
  return ending;
}

std::string BootResult::OutputText(const std::string& name) const {
  auto it = outputs.find(name);
  return it == outputs.end() ? std::string() : std::string(it->second.begin(), it->second.end());
}

}  // namespace emulator
