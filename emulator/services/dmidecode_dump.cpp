/*
 * Joins the SMBIOS entry point and the structure table into one dump image, which can also be
 * written to disk.
 */
#include "emulator/services/dmidecode_dump.h"

#include <fstream>

namespace emulator {

std::vector<UINT8> DmidecodeDump(const SmbiosTable& smbios) {
  // The entry point is told the table's offset within the dump, so the zero padding below must end
  // exactly there.
  std::vector<UINT8> dump = smbios.EntryPoint(kDmidecodeDumpTableOffset);
  dump.resize(kDmidecodeDumpTableOffset, 0);
  const std::vector<UINT8> table = smbios.Table();
  dump.insert(dump.end(), table.begin(), table.end());
  return dump;
}

bool WriteDmidecodeDump(const SmbiosTable& smbios, const std::string& path) {
  const std::vector<UINT8> dump = DmidecodeDump(smbios);
  // Binary mode keeps newline bytes in the table from being translated.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(dump.data()), static_cast<std::streamsize>(dump.size()));
  return static_cast<bool>(out);
}

}  // namespace emulator
