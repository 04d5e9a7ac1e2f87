// Writes the section stream of the BIOS version file that a real firmware
// image carries beside PlatformDataDriver: one raw section holding the BIOS
// id, the reference board's unless another is given.
//
//   bios_version_file OUTPUT [BIOS-ID]
#include <cstdio>
#include <fstream>
#include <string>

#include "emulator/services/bios_version_file.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT [BIOS-ID]\n", argv[0]);
    return 2;
  }
  std::u16string id(emulator::kReferenceBiosId);
  if (argc == 3) {
    const std::string text = argv[2];
    id.assign(text.begin(), text.end());
  }
  const std::vector<UINT8> stream = emulator::EncodeSections({{EFI_SECTION_RAW, emulator::BiosVersionSection(id)}});
  std::ofstream output(argv[1], std::ios::binary);
  output.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  if (!output) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
