#include "tests/firmware/loader_report.h"

#include <algorithm>
#include <sstream>

namespace qemu_test {

namespace {

const std::string kGlobal = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

const ReportedVariable* LoaderReport::Global(const std::string& name) const {
  const auto found = variables.find({kGlobal, name});
  return found == variables.end() ? nullptr : &found->second;
}

bool LoaderReport::DeviceHasNode(const std::vector<uint8_t>& start) const {
  for (size_t at = 0; at + 4 <= device_path.size();) {
    const size_t length = device_path[at + 2] | device_path[at + 3] << 8;
    if (length < 4 || at + length > device_path.size()) return false;
    if (start.size() <= length && std::equal(start.begin(), start.end(), device_path.begin() + at)) return true;
    at += length;
  }
  return false;
}

std::vector<LoaderReport> ParseLoaderReports(const std::string& log) {
  std::vector<LoaderReport> reports;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "LOADER") {
      std::string which;
      words >> which;
      if (which == "BEGIN") reports.emplace_back();
      if (which == "END" && !reports.empty()) reports.back().complete = true;
    } else if (reports.empty()) {
      continue;
    } else if (word == "LOADOPTIONS") {
      std::string hex;
      words >> hex;
      reports.back().load_options = FromHex(hex);
    } else if (word == "DEVICE") {
      std::string hex;
      words >> hex;
      reports.back().device_path = FromHex(hex);
    } else if (word == "FILE") {
      std::string hex;
      words >> hex;
      reports.back().file_path = FromHex(hex);
    } else if (word == "REWRITE") {
      std::string name, status;
      words >> name >> status;
      reports.back().rewrite_status = std::stoull(status, nullptr, 16);
    } else if (word == "VAR") {
      std::string guid, name, attributes, hex;
      words >> guid >> name >> attributes >> hex;
      reports.back().variables[{guid, name}] = {static_cast<uint32_t>(std::stoul(attributes, nullptr, 16)),
                                                FromHex(hex)};
    }
  }
  return reports;
}

std::vector<uint8_t> Ucs2(const std::string& text, bool terminator) {
  std::vector<uint8_t> bytes;
  for (char c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  if (terminator) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

}  // namespace qemu_test
