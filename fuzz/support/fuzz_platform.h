// The platform every fuzz target runs the driver code on: the emulator's
// core services (pool, handles, events) and its runtime services over a
// variable store, built once per process. Each input runs between
// BeginInput and EndInput; EndInput aborts, so that libFuzzer reports the
// input as a finding, when the input left pool allocated or the emulator
// caught a fault (a double free, a free of foreign memory, TPL misuse).
#pragma once

#include <string_view>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"
#include "uefi/uefi.h"

namespace fuzz {

class FuzzPlatform {
 public:
  // The process's platform, built on first use; each driver's fuzz support
  // hands its tables to the driver.
  static FuzzPlatform& Get();

  emulator::Platform& Emulator() { return platform_; }
  emulator::VariableStore& Variables() { return store_; }

  // Empties the variable store and notes where the input's allocations start.
  void BeginInput();
  // Aborts with the leak report or the fault log when the input left either.
  void EndInput();

  // Stores a variable of the EFI global GUID (attributes 7); a refused write is
  // ignored, as the store may refuse an odd name or size.
  void SetGlobalVariable(std::u16string_view name, const std::vector<UINT8>& value);

 private:
  FuzzPlatform();

  emulator::Platform platform_;
  emulator::VariableStore store_;
  emulator::RuntimeServices runtime_;
  UINT64 first_sequence_ = 0;
  size_t faults_seen_ = 0;
};

}  // namespace fuzz
