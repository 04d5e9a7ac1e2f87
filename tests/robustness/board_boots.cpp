/*
 * Prepares board scenarios for repeated playing and turns what a finished boot leaves behind into
 * values a test can compare. Memory is judged in two steps: a leak report is summed per kind and
 * type, then one sum is held against another, and an empty string means no excess. The log and the
 * variable store are read by separate helpers that keep no state.
 */
#include "tests/robustness/board_boots.h"

#include <algorithm>
#include <sstream>

#include "emulator/scenario/scenario_file.h"
#include "uefi/runtime_services.h"

namespace robustness {

emulator::Scenario BoardScenario(const std::string& board, const std::string& name) {
  emulator::Scenario scenario =
      emulator::ReadScenarioFile(std::string(BOARDS_DIR) + "/" + board + "/scenarios/" + name + ".json");
  scenario.pictures = false;
  // A whole boot of either board makes fewer than 20,000 service calls.
  scenario.limits.max_service_calls = std::min<UINT64>(scenario.limits.max_service_calls, 30'000);
  return scenario;
}

LiveMemoryByType CountLiveMemory(const std::string& leak_report) {
  // "#<sequence> <pool|pages> <memory type> <size> bytes at <address>"
  LiveMemoryByType live;
  std::istringstream lines(leak_report);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string sequence, kind, type;
    UINT64 size = 0;
    // Loader data is the OS loader's own (its memory map), not the drivers'.
    if (!(fields >> sequence >> kind >> type >> size) || type == "EfiLoaderData") continue;
    LiveMemory& of_type = live[kind + " " + type];
    ++of_type.count;
    of_type.bytes += size;
  }
  return live;
}

std::string MemoryBeyond(const LiveMemoryByType& live, const LiveMemoryByType& baseline) {
  std::string beyond;
  for (const auto& [type, memory] : live) {
    const auto it = baseline.find(type);
    // A type the baseline lacks is allowed nothing, so even one new allocation is reported.
    const LiveMemory allowed = it == baseline.end() ? LiveMemory{} : it->second;
    if (memory.count > allowed.count || memory.bytes > allowed.bytes) {
      beyond += type + ": " + std::to_string(memory.count) + " allocations, " + std::to_string(memory.bytes) +
                " bytes (clean boot: " + std::to_string(allowed.count) + ", " + std::to_string(allowed.bytes) + ")\n";
    }
  }
  return beyond;
}

size_t CountLogLines(const std::string& boot_log, const std::string& kind, const std::string& text) {
  // "[    2.109990] milestone: platform before 22"
  size_t count = 0;
  std::istringstream lines(boot_log);
  std::string line;
  const std::string prefix = "] " + kind + ": ";
  while (std::getline(lines, line)) {
    const size_t at = line.find(prefix);
    if (at == std::string::npos) continue;
    // The rest of the line must equal `text` in full: "platform before 2" does not count "platform
    // before 22".
    if (text.empty() || line.compare(at + prefix.size(), std::string::npos, text) == 0) ++count;
  }
  return count;
}

std::optional<std::vector<UINT8>> GlobalValue(const emulator::VariableStore& store, std::u16string_view name) {
  const emulator::Variable* variable = store.Find(name, EFI_GLOBAL_VARIABLE_GUID);
  if (variable == nullptr) return std::nullopt;
  return variable->data;
}

}  // namespace robustness
