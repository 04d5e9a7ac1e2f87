// Packs compiled ACPI tables into the section stream of the ACPI table
// storage file: one raw section per table, in the order given.
//
//   acpi_storage_file OUTPUT TABLE.aml...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "emulator/core/firmware_volume.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT TABLE.aml...\n", argv[0]);
    return 2;
  }
  std::vector<emulator::FvSection> sections;
  for (int i = 2; i < argc; ++i) {
    std::ifstream table(argv[i], std::ios::binary);
    if (!table) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 1;
    }
    sections.push_back({EFI_SECTION_RAW, std::vector<UINT8>(std::istreambuf_iterator<char>(table), {})});
  }
  const std::vector<UINT8> stream = emulator::EncodeSections(sections);
  std::ofstream output(argv[1], std::ios::binary);
  output.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  if (!output) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
