// The platform every fuzz target runs the driver code on: the emulator's
// core services (pool, handles, events) and its runtime services over a
// variable store, built once per process. Each input runs between
// BeginInput and EndInput; EndInput aborts, so that libFuzzer reports the
// input as a finding, when the input left pool allocated or the emulator
// caught a fault (a double free, a free of foreign memory, TPL misuse).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"
#include "fuzz/support/fuzz_input.h"
#include "uefi/uefi.h"

namespace fuzz {

// The variable a record's kind stands for: an option-style variable named by
// the prefix and the record's number ("Boot" and 0x1A: "Boot001A"), or one
// variable of a fixed name.
struct RecordVariable {
  const char* name;
  bool numbered;
};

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
  // Stores up to `limit` variable records of the input as global variables,
  // the record's kind picking among `kinds` (modulo their number).
  void StoreVariableRecords(FuzzInput& input, std::span<const RecordVariable> kinds, unsigned limit = 16);

 private:
  FuzzPlatform();

  emulator::Platform platform_;
  emulator::VariableStore store_;
  emulator::RuntimeServices runtime_;
  UINT64 first_sequence_ = 0;
  size_t faults_seen_ = 0;
};

}  // namespace fuzz
