// Plays a scenario: every boot in its own process (the runtime's boot
// runner), the variable store carried from each boot to the next as flash
// keeps it, and one ScenarioBoot per boot.
//
// Call it from a single-threaded process: each boot is a fork of the caller.
#pragma once

#include <vector>

#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_result.h"

namespace emulator {

// Throws std::invalid_argument when the scenario's variables do not make a
// store (a variable too large, the store full, a volatile variable, which
// no power-on finds).
std::vector<ScenarioBoot> RunScenario(const Scenario& scenario);

// The store the first boot starts with: the board's setup variables, then
// the scenario's variables (which replace them).
VariableStore InitialStore(const Scenario& scenario);

}  // namespace emulator
