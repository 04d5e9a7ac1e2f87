// An OVMF code image opened down to its DXE volume, and written back.
//
//   flash:   | volume (main, compact) | ... | SEC volume |
//   main:    one FIRMWARE_VOLUME_IMAGE file: an LZMA GUIDed section
//   payload: a section stream: | FV image: PEI volume | FV image: DXE volume |
//
// Writing keeps everything the firmware finds by position or size: the
// flash size, the DXE volume's length and so every section's offset in the
// payload, and the LZMA properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/tools/firmware_volume.h"
#include "firmware/tools/lzma_codec.h"

namespace firmware {

struct CodeImage {
  std::vector<uint8_t> flash;
  uint64_t outer_offset = 0;  // of the volume that holds the compressed file
  FirmwareVolume outer;
  int outer_file = -1;
  uint64_t guided_offset = 0;  // of the GUIDed section in that file's data
  uint64_t guided_size = 0;
  std::vector<uint8_t> guided_fields;  // GUID, DataOffset, Attributes and what follows up to the data
  LzmaProperties lzma;
  std::vector<uint8_t> payload;  // decompressed section stream
  uint64_t dxe_offset = 0;       // of the DXE volume in the payload
  FirmwareVolume dxe;
};

// Opens the image; every volume on the way must read back to identical
// bytes, so a fault in the reader cannot slip into what is written.
bool LoadCodeImage(std::vector<uint8_t> flash, CodeImage* image, std::string* error);

// Lays the DXE volume out, recompresses and writes the new flash; then opens
// the result again and checks that it holds the same DXE volume.
bool BuildCodeImage(CodeImage* image, std::vector<uint8_t>* flash, std::string* error);

// Index of the firmware's BDS driver in the volume: the DRIVER file whose
// PE32 image holds the BDS architectural protocol GUID; -1 when none does.
int FindBdsDriver(const FirmwareVolume& volume);

}  // namespace firmware
