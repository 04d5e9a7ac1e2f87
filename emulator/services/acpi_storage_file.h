// The ACPI table storage file: a firmware file (type FREEFORM, name
// ACPI_TABLE_STORAGE_FILE_GUID) whose raw sections are the board's ACPI
// tables. The build compiles the board's ASL sources with iasl and writes
// the file's section stream (boards/tools/acpi_storage_file.cpp); the emulator puts
// it into a firmware volume.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emulator/core/firmware_volume.h"

namespace emulator {

// The section stream of a storage file holding `tables` in this order.
std::vector<UINT8> EncodeAcpiStorageFile(const std::vector<std::vector<UINT8>>& tables);
// The storage file of the section stream at `path`; nullopt when it cannot
// be read or is no section stream.
std::optional<FvFile> ReadAcpiStorageFile(const std::string& path);
// The reference board's storage file, as the build wrote it.
std::optional<FvFile> ReferenceAcpiStorageFile();

}  // namespace emulator
