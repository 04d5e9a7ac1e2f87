// What the test initramfs wrote on the serial console: the output of each
// command between its marker lines,
//
//   ==== BEGIN <section>
//   ...
//   ==== END <command>
//
// one map entry per section (the last one when a section appears in several
// boots), and the ACPI tables it dumped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qemu_test {

struct LinuxAcpiTable {
  std::string file;          // name under /sys/firmware/acpi/tables (SSDT1, ...)
  std::string oem_table_id;  // trailing spaces dropped
  size_t size = 0;
  std::vector<uint8_t> bytes;  // the bytes dumped: the first 64, or all of a secondary table
};

struct LinuxConsole {
  std::map<std::string, std::vector<std::string>> sections;  // lines without their line ends
  std::vector<LinuxAcpiTable> acpi;

  const std::vector<std::string>& Section(const std::string& name) const;
  const LinuxAcpiTable* Table(const std::string& file_prefix, const std::string& oem_table_id = "") const;
};

LinuxConsole ParseLinuxConsole(const std::string& serial);

// How often the four bytes of `name` occur in the bytes.
int CountName(const std::vector<uint8_t>& bytes, const std::string& name);

}  // namespace qemu_test
