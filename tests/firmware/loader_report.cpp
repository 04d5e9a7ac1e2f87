#include "tests/firmware/loader_report.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace qemu_test {

namespace {

const std::string kGlobal = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";

// Hex digits two by two; the bytes end at the first pair that is not hex
// (a variable too large for the loader's buffer is reported as "size:...").
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    uint8_t byte = 0;
    const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
    if (error != std::errc() || end != hex.data() + i + 2) break;
    bytes.push_back(byte);
  }
  return bytes;
}

// A hex number, or nothing when the field is cut short or is not one (the
// log of a QEMU run that was stopped may end in the middle of a line).
template <typename T>
std::optional<T> HexNumber(const std::string& text) {
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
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
      reports.back().rewrite_status = HexNumber<uint64_t>(status);
    } else if (word == "VAR") {
      // VAR <GUID> <name, which may hold blanks> <attributes> <data>
      std::vector<std::string> fields;
      for (std::string field; words >> field;) fields.push_back(field);
      if (fields.size() < 4) continue;
      const std::optional<uint32_t> attributes = HexNumber<uint32_t>(fields[fields.size() - 2]);
      if (!attributes) continue;
      std::string name = fields[1];
      for (size_t i = 2; i + 2 < fields.size(); ++i) name += " " + fields[i];
      reports.back().variables[{fields[0], name}] = {*attributes, FromHex(fields.back())};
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
