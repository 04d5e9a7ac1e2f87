/*
 * Wraps ACPI tables as raw firmware sections and reads such a stream back as a file ready for a
 * firmware volume.
 */
#include "emulator/services/acpi_storage_file.h"

#include <fstream>
#include <iterator>

#include "protocols/acpi_table_file.h"

namespace emulator {

std::vector<UINT8> EncodeAcpiStorageFile(const std::vector<std::vector<UINT8>>& tables) {
  std::vector<FvSection> sections;
  for (const auto& table : tables) sections.push_back({EFI_SECTION_RAW, table});
  return EncodeSections(sections);
}

std::optional<FvFile> ReadAcpiStorageFile(const std::string& path) {
  // Binary mode keeps table bytes from being changed as line ends.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<UINT8> stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Decoding serves only as a check that the stream parses; the file keeps the undecoded bytes.
  if (!DecodeSections(stream)) return std::nullopt;
  return FvFile{ACPI_TABLE_STORAGE_FILE_GUID, EFI_FV_FILETYPE_FREEFORM, std::move(stream)};
}

std::optional<FvFile> ReferenceAcpiStorageFile() { return ReadAcpiStorageFile(REFERENCE_ACPI_STORAGE_FILE); }

}  // namespace emulator
