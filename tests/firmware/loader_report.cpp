/*
 * Turns the loader's line log into LoaderReport objects. The first word of a line decides how the
 * rest is read; LOADER BEGIN opens a report, and later lines fill the report opened last. Order
 * matters, since the AML detail lines attach to a table that an ACPI line has already added. The
 * lookup methods return pointers into the report, which hold only while its containers are
 * unchanged.
 */
#include "tests/firmware/loader_report.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace qemu_test {

namespace {

// Compared as text with the GUID in the log, so the upper-case spelling matters.
const std::string kGlobal = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";

// Hex digits two by two; the bytes end at the first pair that is not hex
// (a variable too large for the loader's buffer is reported as "size:...").
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    uint8_t byte = 0;
    const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
    // The end check catches a half-valid pair: "4G" parses as 4 but stops after one character. For
    // "size:00010000" the first pair "si" already fails, which leaves the data empty.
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
  // The whole text has to be consumed, and a value too large for T is refused as well.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

const ReportedVariable* LoaderReport::Global(const std::string& name) const {
  const auto found = variables.find({kGlobal, name});
  return found == variables.end() ? nullptr : &found->second;
}

// An empty oem_table_id matches any table, so the first one with the signature is returned.
const ReportedTable* LoaderReport::Table(const std::string& signature, const std::string& oem_table_id) const {
  for (const ReportedTable& table : acpi)
    if (table.signature == signature && (oem_table_id.empty() || table.oem_table_id == oem_table_id)) return &table;
  return nullptr;
}

namespace {

// SMBIOS <type> <handle> <formatted area>[ |<string>]...
ReportedStructure ParseStructure(const std::string& line) {
  ReportedStructure structure;
  // Cut before the first " |" so that text from the strings cannot be read as one of the hex
  // fields.
  std::istringstream words(line.substr(0, line.find(" |")));
  std::string word, type, handle, formatted;
  words >> word >> type >> handle >> formatted;
  structure.type = static_cast<uint8_t>(std::stoul(type, nullptr, 16));
  structure.handle = static_cast<uint16_t>(std::stoul(handle, nullptr, 16));
  structure.formatted = FromHex(formatted);
  for (size_t at = line.find(" |"); at != std::string::npos;) {
    const size_t next = line.find(" |", at + 2);
    // With " |Ab |C" starting at 19, the next separator is at 23, so the length is 23 - 19 - 2 = 2
    // and "Ab" is stored; the last string runs to the end of the line.
    structure.strings.push_back(line.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
    at = next;
  }
  return structure;
}

// Searches from the back because several tables can share a signature, as SSDTs do; a detail line
// then goes to the one listed most recently.
ReportedTable* TableNamed(LoaderReport& report, const std::string& signature) {
  for (auto it = report.acpi.rbegin(); it != report.acpi.rend(); ++it)
    if (it->signature == signature) return &*it;
  return nullptr;
}

}  // namespace

bool LoaderReport::DeviceHasNode(const std::vector<uint8_t>& start) const {
  for (size_t at = 0; at + 4 <= device_path.size();) {
    // The node length is little-endian and includes the 4-byte header: 7F FF 04 00 gives 4.
    const size_t length = device_path[at + 2] | device_path[at + 3] << 8;
    // A length below 4 could keep the walk from advancing, and one past the end would read outside
    // the path; either ends the search.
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
      // Stays false when the log stops before the END line, which is how a cut report is told from
      // a whole one.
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
      // A missing status leaves an empty string, which HexNumber turns into no value.
      reports.back().rewrite_status = HexNumber<uint64_t>(status);
    } else if (word == "VAR") {
      // VAR <GUID> <name, which may hold blanks> <attributes> <data>
      std::vector<std::string> fields;
      for (std::string field; words >> field;) fields.push_back(field);
      // GUID, name, attributes and data are the minimum; a line cut before its data is skipped.
      if (fields.size() < 4) continue;
      const std::optional<uint32_t> attributes = HexNumber<uint32_t>(fields[fields.size() - 2]);
      if (!attributes) continue;
      std::string name = fields[1];
      // Attributes and data are counted from the end, and what lies between them and the GUID is
      // the name. For "Attempt 1" there are five fields, so only i = 2 is joined on. A run of
      // blanks becomes one.
      for (size_t i = 2; i + 2 < fields.size(); ++i) name += " " + fields[i];
      reports.back().variables[{fields[0], name}] = {*attributes, FromHex(fields.back())};
    } else if (word == "SMBIOS") {
      reports.back().smbios.push_back(ParseStructure(line));
    } else if (word == "ACPI") {
      ReportedTable table;
      std::string length, checksum;
      words >> table.signature >> length >> checksum >> table.oem_id >> table.oem_table_id;
      table.length = static_cast<uint32_t>(std::stoul(length, nullptr, 16));
      table.checksum_holds = checksum == "1";
      reports.back().acpi.push_back(table);
    } else if (word == "DATAHUB") {
      ReportedRecord record;
      std::string record_class, type, size;
      words >> record.record_guid >> record.producer >> record_class >> type >> size;
      record.record_class = std::stoull(record_class, nullptr, 16);
      record.record_type = static_cast<uint32_t>(std::stoul(type, nullptr, 16));
      record.data_size = static_cast<uint32_t>(std::stoul(size, nullptr, 16));
      reports.back().data_hub.push_back(record);
    } else if (word == "ACPI-FADT") {
      std::string profile, flags;
      words >> profile >> flags;
      reports.back().fadt_profile = static_cast<int>(std::stoul(profile, nullptr, 16));
      reports.back().fadt_flags = static_cast<uint32_t>(std::stoul(flags, nullptr, 16));
    } else if (word == "ACPI-AML-NAME" || word == "ACPI-AML-GNVS") {
      std::string signature, first, second;
      words >> signature >> first >> second;
      // The pointer is used up within this line's handling, before another ACPI line can grow the
      // vector and move the tables.
      ReportedTable* table = TableNamed(reports.back(), signature);
      if (table == nullptr) continue;
      if (word == "ACPI-AML-NAME") {
        table->aml_names[first] = static_cast<int>(std::stoul(second, nullptr, 16));
      } else {
        table->gnvs_offset = static_cast<uint32_t>(std::stoul(first, nullptr, 16));
        table->gnvs_length = static_cast<uint16_t>(std::stoul(second, nullptr, 16));
      }
    }
  }
  return reports;
}

std::vector<uint8_t> Ucs2(const std::string& text, bool terminator) {
  std::vector<uint8_t> bytes;
  // Low byte first with a zero high byte: "Hi" becomes 48 00 69 00.
  for (char c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), 0});
  if (terminator) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

}  // namespace qemu_test
