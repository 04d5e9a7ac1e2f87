// Boots of the boards for the robustness tests: their scenario files made
// cheap to play many times, and what the tests read from a boot.
#pragma once

#include <map>
#include <string>
#include <optional>
#include <vector>

#include "emulator/scenario/scenario.h"
#include "emulator/scenario/scenario_result.h"

namespace robustness {

// A scenario of boards/<board>/scenarios, without frame-buffer pictures,
// and with a service-call limit that still lets its boot hand over many
// times over but ends a boot loop with nothing to boot in a second or two
// (a scenario's own tighter limits stay).
emulator::Scenario BoardScenario(const std::string& board, const std::string& name);

// The drivers' live allocations of a leak report: count and bytes per kind
// and memory type (loader data, the OS loader's own, left out).
struct LiveMemory {
  UINT64 count = 0;
  UINT64 bytes = 0;
};
using LiveMemoryByType = std::map<std::string, LiveMemory>;  // "pool EfiBootServicesData", ...
LiveMemoryByType CountLiveMemory(const std::string& leak_report);
// Where `live` holds more allocations or more bytes than `baseline`, one
// line per kind and type; "" when it holds no more anywhere. Sizes are not
// matched one by one: a boot that lost a step to a fault may keep a smaller
// record where the clean boot keeps a larger one.
std::string MemoryBeyond(const LiveMemoryByType& live, const LiveMemoryByType& baseline);

// Lines of the boot log that are of `kind` ("fault", "milestone", ...).
size_t CountLogLines(const std::string& boot_log, const std::string& kind, const std::string& text = "");

// The bytes of a global variable in a store; nullopt when it is absent.
std::optional<std::vector<UINT8>> GlobalValue(const emulator::VariableStore& store, std::u16string_view name);

}  // namespace robustness
