// How one boot of a scenario ended, and what it left behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {

enum class BootEndingReason : UINT32 {
  kExitBootServices = 1,  // an image took the machine over
  kResetSystem,           // ResetSystem was called
  kWatchdog,              // the watchdog timer expired
  kScenarioLimit,         // the scenario's own limit (virtual time, calls, ...)
  kReturned,              // the boot callback returned without ending the boot
  kCrashed,               // the boot's process died or sent a report that does not parse
  kTimedOut,              // no end within the wall-clock safety timeout
};

const char* BootEndingReasonName(BootEndingReason reason);

struct BootEnding {
  BootEndingReason reason = BootEndingReason::kReturned;
  EFI_STATUS status = EFI_SUCCESS;           // ResetSystem's status, a watchdog code, ...
  EFI_RESET_TYPE reset_type = EfiResetCold;  // for kResetSystem
  std::string detail;                        // for people: reset string, signal, limit, ...
};

// The ending a ResetSystem call makes; its detail is the reset string.
BootEnding EndingForReset(const ResetRequest& request);

struct BootResult {
  UINT32 index = 0;  // 0 for the first boot of the scenario
  BootEnding ending;
  int signal = 0;  // the signal that killed a crashed boot, 0 otherwise
  // The store as the boot left it, volatile variables included. After a
  // crash or a timeout: every change the boot committed before it died,
  // as flash would keep them.
  VariableStore store;
  VariableCounters counters;                         // zero unless the boot ended itself
  std::map<std::string, std::vector<UINT8>> outputs;  // boot log, screen, pictures, ...

  // An output as text; "" when the boot made no output of that name.
  std::string OutputText(const std::string& name) const;
};

}  // namespace emulator
