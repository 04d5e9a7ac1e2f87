// The boot log: what happened during one boot, with virtual timestamps.
//
// Every emulator library appends to it (image starts, milestones, variable
// writes, the end of the boot); tests and the program read it. A kind is a
// short lower-case word ("image-start", "exit-boot-services", "watchdog",
// "boot-end", "memory", "fault", ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

class VirtualClock;

struct BootLogEntry {
  UINT64 time;  // virtual ticks (100 ns)
  std::string kind;
  std::string text;
};

class BootLog {
 public:
  explicit BootLog(const VirtualClock& clock) : clock_(clock) {}

  void Append(std::string_view kind, std::string text);
  const std::vector<BootLogEntry>& Entries() const { return entries_; }
  std::vector<BootLogEntry> OfKind(std::string_view kind) const;
  // One line per entry: "[   12.345678] kind: text" (seconds of virtual time).
  std::string Text() const;

 private:
  const VirtualClock& clock_;
  std::vector<BootLogEntry> entries_;
};

// Appends to the log of the current platform; does nothing when there is none.
void AppendBootLog(std::string_view kind, std::string text);

}  // namespace emulator
