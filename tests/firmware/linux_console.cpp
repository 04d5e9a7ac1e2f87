/*
 * Cuts a serial log into named sections and decodes the ACPI dump found in one of them.
 * ParseLinuxConsole collects the lines between markers first, then passes the finished "acpi"
 * section to ParseAcpi, so tables are decoded once, from the last complete dump. The lookups
 * return references or pointers into the LinuxConsole, which must outlive them.
 */
#include "tests/firmware/linux_console.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace qemu_test {

namespace {

const std::string kBegin = "==== BEGIN ";
const std::string kEnd = "==== END ";

// std::getline leaves the '\r' of a CRLF line end in place; without this, marker names and table
// ids would not compare equal.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// The bytes of a hex line, up to the padding of a short last line; a line
// that is not hex (a kernel message between the dump's lines) gives none.
std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size() && hex[i] != ' '; i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
      return {};
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// "TABLE <file> <size> <oem table id>" and the hex lines after it.
void ParseAcpi(const std::vector<std::string>& lines, std::vector<LinuxAcpiTable>* tables) {
  // Hex lines belong to the latest TABLE line; those before the first one are dropped.
  for (const std::string& line : lines) {
    if (line.rfind("TABLE ", 0) == 0) {
      std::istringstream words(line.substr(6));
      LinuxAcpiTable table;
      words >> table.file >> table.size;
      // Takes the rest of the line, so an id with blanks inside stays whole.
      std::getline(words >> std::ws, table.oem_table_id);
      table.oem_table_id = Trimmed(table.oem_table_id);
      tables->push_back(table);
    } else if (!tables->empty()) {
      const std::vector<uint8_t> bytes = HexBytes(line);
      tables->back().bytes.insert(tables->back().bytes.end(), bytes.begin(), bytes.end());
    }
  }
}

}  // namespace

const std::vector<std::string>& LinuxConsole::Section(const std::string& name) const {
  // Static, so the reference returned for an absent section stays valid.
  static const std::vector<std::string> kNone;
  const auto found = sections.find(name);
  return found == sections.end() ? kNone : found->second;
}

// A prefix such as "SSDT" matches "SSDT1" too; the first match in dump order wins.
const LinuxAcpiTable* LinuxConsole::Table(const std::string& file_prefix, const std::string& oem_table_id) const {
  for (const LinuxAcpiTable& table : acpi)
    if (table.file.rfind(file_prefix, 0) == 0 && (oem_table_id.empty() || table.oem_table_id == oem_table_id))
      return &table;
  return nullptr;
}

LinuxConsole ParseLinuxConsole(const std::string& serial) {
  LinuxConsole console;
  std::istringstream in(serial);
  std::string current;
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line.rfind(kBegin, 0) == 0) {
      current = line.substr(kBegin.size());
      lines.clear();
      inside = true;
    } else if (inside && line.rfind(kEnd, 0) == 0) {
      // Stored only at the end marker, so a section cut off by a reset leaves the earlier copy
      // standing. The END name is not compared.
      console.sections[current] = lines;
      inside = false;
    } else if (inside) {
      lines.push_back(line);
    }
  }
  ParseAcpi(console.Section("acpi"), &console.acpi);
  return console;
}

int CountName(const std::vector<uint8_t>& bytes, const std::string& name) {
  int count = 0;
  // Moves on by one byte after a match, so overlapping matches count.
  for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), name.begin(), name.end())) != bytes.end(); ++at)
    ++count;
  return count;
}

}  // namespace qemu_test
