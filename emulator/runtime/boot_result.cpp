#include "emulator/runtime/boot_result.h"

#include "emulator/runtime/variable_dump.h"

namespace emulator {

const char* BootEndReasonName(BootEndReason reason) {
  switch (reason) {
    case BootEndReason::kExitBootServices: return "ExitBootServices";
    case BootEndReason::kResetSystem: return "ResetSystem";
    case BootEndReason::kWatchdog: return "watchdog";
    case BootEndReason::kScenarioLimit: return "scenario limit";
    case BootEndReason::kReturned: return "returned";
    case BootEndReason::kCrashed: return "crashed";
    case BootEndReason::kTimedOut: return "timed out";
  }
  return "unknown";
}

BootEnding EndingForReset(const ResetRequest& request) {
  BootEnding ending;
  ending.reason = BootEndReason::kResetSystem;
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
