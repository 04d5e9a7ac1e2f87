// Per-service call counters, for tests and benchmarks ("how many handle
// lookups did this boot make"). Every boot service counts under its UEFI name
// ("LocateHandleBuffer", "ConnectController", ...); the memory services also
// count "AllocatedBytes". Other libraries may count their own names.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "uefi/base_types.h"

namespace emulator {

class CallCounters {
 public:
  void Count(std::string_view name, UINT64 amount = 1);
  UINT64 Get(std::string_view name) const;  // 0 for a name never counted
  const std::map<std::string, UINT64, std::less<>>& All() const { return counts_; }
  void Reset() { counts_.clear(); }

 private:
  std::map<std::string, UINT64, std::less<>> counts_;
};

}  // namespace emulator
