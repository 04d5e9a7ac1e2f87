/*
 * Builds the BIOS id section byte by byte and wraps it in a firmware file.
 */
#include "emulator/services/bios_version_file.h"

namespace emulator {

std::vector<UINT8> BiosVersionSection(std::u16string_view bios_id) {
  constexpr char kSignature[] = "$IBIOSI$";
  std::vector<UINT8> section(kSignature, kSignature + 8);
  // Low byte first, so 'C' becomes 43 00; a 32-character id gives 8 + 64 + 2 = 74 bytes.
  for (char16_t c : bios_id) {
    section.push_back(static_cast<UINT8>(c));
    section.push_back(static_cast<UINT8>(c >> 8));
  }
  section.push_back(0);
  section.push_back(0);
  return section;
}

FvFile BiosVersionFile(std::vector<UINT8> section) {
  return SectionFile(kBiosVersionFileGuid, EFI_FV_FILETYPE_FREEFORM, {{EFI_SECTION_RAW, std::move(section)}});
}

}  // namespace emulator
