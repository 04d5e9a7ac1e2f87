// What the report loader wrote on the debug console, one report per start:
// its load options, every variable it could see, the SMBIOS structures and
// the ACPI tables.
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

struct ReportedStructure {
  uint8_t type = 0;
  uint16_t handle = 0;
  std::vector<uint8_t> formatted;  // the formatted area, header included
  std::vector<std::string> strings;
};

struct ReportedTable {
  std::string signature;
  uint32_t length = 0;
  bool checksum_holds = false;  // always false for the FACS, which has none
  std::string oem_id;           // padding shown as '_'
  std::string oem_table_id;
  std::map<std::string, int> aml_names;  // DSDT and SSDTs: how often each watched name occurs
  uint32_t gnvs_offset = 0;              // the GNVS region's operands, where the table declares it
  uint16_t gnvs_length = 0;
};

struct ReportedRecord {
  std::string record_guid;
  std::string producer;
  uint64_t record_class = 0;
  uint32_t record_type = 0;  // of the subclass header that starts the data
  uint32_t data_size = 0;
};

struct LoaderReport {
  std::vector<uint8_t> load_options;
  std::vector<uint8_t> device_path;  // of the device the loader was loaded from
  std::vector<uint8_t> file_path;    // the loader's file path on that device
  std::optional<uint64_t> rewrite_status;  // of writing "LastBootCurrent" again, when it was tried
  std::map<std::pair<std::string, std::string>, ReportedVariable> variables;  // (GUID text, name)
  std::vector<ReportedStructure> smbios;
  std::vector<ReportedTable> acpi;  // XSDT order, the FADT's FACS and DSDT after it
  std::vector<ReportedRecord> data_hub;
  int fadt_profile = -1;
  uint32_t fadt_flags = 0;
  bool complete = false;  // the END line was seen

  // The variable of the EFI global GUID, or null.
  const ReportedVariable* Global(const std::string& name) const;
  // The first table with this signature (and OEM table id, when given), or null.
  const ReportedTable* Table(const std::string& signature, const std::string& oem_table_id = "") const;
  // Whether a node of the device path starts with these bytes (type,
  // subtype, length, body...).
  bool DeviceHasNode(const std::vector<uint8_t>& start) const;
};

std::vector<LoaderReport> ParseLoaderReports(const std::string& log);

// UCS-2 bytes of ASCII text, with or without the terminator.
std::vector<uint8_t> Ucs2(const std::string& text, bool terminator);

}  // namespace qemu_test
