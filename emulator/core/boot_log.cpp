/*
 * Keeps the events of a boot in the order they were appended, each stamped with the virtual time
 * of that moment, and returns them by kind or as text. AppendBootLog finds the log through the
 * current platform.
 */
#include "emulator/core/boot_log.h"

#include <cstdio>

#include "emulator/core/platform.h"
#include "emulator/core/virtual_clock.h"

namespace emulator {

void BootLog::Append(std::string_view kind, std::string text) {
  entries_.push_back({clock_.Now(), std::string(kind), std::move(text)});
}

std::vector<BootLogEntry> BootLog::OfKind(std::string_view kind) const {
  std::vector<BootLogEntry> found;
  for (const auto& entry : entries_)
    if (entry.kind == kind) found.push_back(entry);
  return found;
}

std::string BootLog::Text() const {
  std::string text;
  for (const auto& entry : entries_) {
    char stamp[32];
    // At 100 ns a tick, 123456780 ticks print as 12.345678: 12 seconds, then 3456780 remaining
    // ticks / 10.
    std::snprintf(stamp, sizeof(stamp), "[%5llu.%06llu] ",
                  static_cast<unsigned long long>(entry.time / kTicksPerSecond),
                  static_cast<unsigned long long>((entry.time % kTicksPerSecond) / kTicksPerMicrosecond));
    text += stamp;
    text += entry.kind;
    text += ": ";
    text += entry.text;
    text += '\n';
  }
  return text;
}

void AppendBootLog(std::string_view kind, std::string text) {
  if (Platform* platform = Platform::CurrentOrNull()) platform->Log().Append(kind, std::move(text));
}

}  // namespace emulator
