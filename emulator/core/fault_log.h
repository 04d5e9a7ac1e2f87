// Faults of the booting code that the emulator detects instead of crashing:
// double and foreign frees, TPL misuse, bad handles passed where real firmware
// would misbehave. Tests assert on them; each is also written to the boot log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

class BootLog;
class VirtualClock;

struct Fault {
  std::string kind;  // "double-free", "foreign-free", "free-pages", "tpl", ...
  std::string text;
  UINT64 time;
};

class FaultLog {
 public:
  FaultLog(const VirtualClock& clock, BootLog& log) : clock_(clock), log_(log) {}

  void Record(std::string_view kind, std::string text);
  const std::vector<Fault>& Entries() const { return faults_; }
  std::vector<Fault> OfKind(std::string_view kind) const;

 private:
  const VirtualClock& clock_;
  BootLog& log_;
  std::vector<Fault> faults_;
};

}  // namespace emulator
