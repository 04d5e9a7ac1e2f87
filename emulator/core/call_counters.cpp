/*
 * Adds to and reads named counters; a string is built only when a name is counted for the first
 * time.
 */
#include "emulator/core/call_counters.h"

namespace emulator {

void CallCounters::Count(std::string_view name, UINT64 amount) {
  auto it = counts_.find(name);
  if (it == counts_.end()) it = counts_.emplace(std::string(name), 0).first;
  it->second += amount;
}

UINT64 CallCounters::Get(std::string_view name) const {
  auto it = counts_.find(name);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace emulator
