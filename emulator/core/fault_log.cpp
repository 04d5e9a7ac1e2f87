/*
 * Writes each fault to the boot log, then keeps it, stamped with virtual time, for lookup by kind.
 */
#include "emulator/core/fault_log.h"

#include "emulator/core/boot_log.h"
#include "emulator/core/virtual_clock.h"

namespace emulator {

void FaultLog::Record(std::string_view kind, std::string text) {
  // The log line is built first because the next statement moves `text` away.
  log_.Append("fault", std::string(kind) + ": " + text);
  faults_.push_back({std::string(kind), std::move(text), clock_.Now()});
}

std::vector<Fault> FaultLog::OfKind(std::string_view kind) const {
  std::vector<Fault> found;
  for (const auto& fault : faults_)
    if (fault.kind == kind) found.push_back(fault);
  return found;
}

}  // namespace emulator
