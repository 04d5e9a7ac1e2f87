// The SMBIOS table as a file that `dmidecode --from-dump` reads: the 3.0 entry
// point at offset 0 giving the table's address as 0x20, padded to 0x20
// bytes, then the structure table.
//
//   emulator::WriteDmidecodeDump(smbios, "smbios.bin");
//   $ dmidecode --from-dump smbios.bin
#pragma once

#include <string>
#include <vector>

#include "emulator/services/smbios_table.h"

namespace emulator {

constexpr UINT64 kDmidecodeDumpTableOffset = 0x20;

std::vector<UINT8> DmidecodeDump(const SmbiosTable& smbios);
// False when the file cannot be written.
bool WriteDmidecodeDump(const SmbiosTable& smbios, const std::string& path);

}  // namespace emulator
