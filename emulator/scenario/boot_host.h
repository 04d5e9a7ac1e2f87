// What the process of one boot offers the boot running inside it: the
// variable store, the outputs, and the end. The scenario runner implements
// it over the runtime's BootSession; the boot itself knows only this.
#pragma once

#include <span>
#include <string>

#include "emulator/runtime/variable_store.h"
#include "emulator/scenario/scenario_result.h"
#include "uefi/runtime_services.h"

namespace emulator {

struct BootOutcome {
  ScenarioEnd end = ScenarioEnd::Hang;
  std::string detail;
  EFI_STATUS status = EFI_SUCCESS;           // Reset: ResetStatus; Watchdog: the watchdog code
  EFI_RESET_TYPE reset_type = EfiResetCold;  // Reset only
};

class BootHost {
 public:
  virtual ~BootHost() = default;
  virtual UINT32 Index() const = 0;
  virtual VariableStore& Store() = 0;
  virtual void SetOutput(const std::string& name, std::span<const UINT8> bytes) = 0;
  // Sends the last outputs and the outcome and leaves the process.
  [[noreturn]] virtual void End(const BootOutcome& outcome) = 0;
};

}  // namespace emulator
