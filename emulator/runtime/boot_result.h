// How one boot of a scenario ended, and what it left behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "emulator/core/boot_end.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {

// The ending a ResetSystem call makes; its detail is the reset string.
BootEnd EndingForReset(const ResetRequest& request);

struct BootResult {
  UINT32 index = 0;  // 0 for the first boot of the scenario
  BootEnd ending;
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
