// The data hub's records as text a person reads: one block per record with
// its header and, for the miscellaneous subclass, its fields decoded. String
// ids are shown with their "en-US" text, taken from the HII package list whose
// GUID is the record's producer name.
//
//   Record 1: miscellaneous subclass, class DATA, producer 62512C92-..., 38 bytes of body
//     Instance 1, SubInstance 1, RecordType 2 (BIOS vendor)
//     Vendor: string 4 "Corvane Technologies Ltd."
#pragma once

#include <string>

#include "emulator/services/data_hub.h"
#include "emulator/services/hii_database.h"

namespace emulator {

std::string DescribeDataHubRecords(const DataHub& hub, const HiiDatabase* hii = nullptr);
// False when the file cannot be written.
bool WriteDataHubText(const DataHub& hub, const HiiDatabase* hii, const std::string& path);

// A device path's nodes as text (ACPI, PCI and end nodes by name, others by
// type and subtype), never reading past `size` bytes.
std::string DevicePathText(const UINT8* path, size_t size);

}  // namespace emulator
