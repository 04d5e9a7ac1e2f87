// Per-service call counters, for tests and benchmarks ("how many handle
// lookups did this boot make"). Every boot service counts under its UEFI name
// ("LocateHandleBuffer", "ConnectController", ...); the memory services also
// count "AllocatedBytes". Other libraries may count their own names.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "uefi/base_types.h"

namespace emulator {

class CallCounters {
 public:
  void Count(std::string_view name, UINT64 amount = 1);
  UINT64 Get(std::string_view name) const;  // 0 for a name never counted
  // Unordered: sort a copy to list them.
  const auto& All() const { return counts_; }
  void Reset() { counts_.clear(); }

 private:
  // Every service call counts itself: a hash finds its counter without
  // comparing names along a tree.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  std::unordered_map<std::string, UINT64, NameHash, std::equal_to<>> counts_;
};

}  // namespace emulator
