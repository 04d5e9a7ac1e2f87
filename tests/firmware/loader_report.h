// What the report loader wrote on the debug console, one report per start:
// its load options and every variable it could see.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qemu_test {

struct ReportedVariable {
  uint32_t attributes = 0;
  std::vector<uint8_t> data;
  bool operator==(const ReportedVariable&) const = default;
};

struct LoaderReport {
  std::vector<uint8_t> load_options;
  std::vector<uint8_t> device_path;  // of the device the loader was loaded from
  std::vector<uint8_t> file_path;    // the loader's file path on that device
  std::optional<uint64_t> rewrite_status;  // of writing "LastBootCurrent" again, when it was tried
  std::map<std::pair<std::string, std::string>, ReportedVariable> variables;  // (GUID text, name)
  bool complete = false;  // the END line was seen

  // The variable of the EFI global GUID, or null.
  const ReportedVariable* Global(const std::string& name) const;
  // Whether a node of the device path starts with these bytes (type,
  // subtype, length, body...).
  bool DeviceHasNode(const std::vector<uint8_t>& start) const;
};

std::vector<LoaderReport> ParseLoaderReports(const std::string& log);

// UCS-2 bytes of ASCII text, with or without the terminator.
std::vector<uint8_t> Ucs2(const std::string& text, bool terminator);

}  // namespace qemu_test
