// Firmware volumes and their FFS files, read from and written back to bytes.
//
//   volume:  | header, block map, [extension header] | file | file | ... | free space (erase byte) |
//   file:    | FFS header (24 bytes, 28 with the large-file size) | data |
//
// Every file starts 8-byte aligned, and its data sits at the alignment that
// its attributes ask for, counted from the start of the volume; a gap that
// alignment needs is filled by a pad file. A file whose header or data
// checksum is wrong, or whose data is misaligned, is not dispatched by the
// firmware and gives no word about it, so reading checks all three and
// writing produces them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/tools/guid.h"

namespace firmware {

inline constexpr uint8_t kFileTypeRaw = 0x01;
inline constexpr uint8_t kFileTypeFreeform = 0x02;
inline constexpr uint8_t kFileTypeDriver = 0x07;
inline constexpr uint8_t kFileTypeApplication = 0x09;
inline constexpr uint8_t kFileTypeFirmwareVolumeImage = 0x0B;
inline constexpr uint8_t kFileTypePad = 0xF0;

inline constexpr uint8_t kFileAttributeLargeFile = 0x01;
inline constexpr uint8_t kFileAttributeDataAlignment2 = 0x02;
inline constexpr uint8_t kFileAttributeChecksum = 0x40;

struct FfsFile {
  Guid name;
  uint8_t type = 0;
  uint8_t attributes = 0;
  uint8_t state = 0;  // as stored, so in the volume's erase polarity
  std::vector<uint8_t> data;
};

struct FirmwareVolume {
  std::vector<uint8_t> header;  // everything before the first file
  uint64_t length = 0;
  uint8_t erase_byte = 0;
  bool ffs3 = false;           // files may use the large-file header
  std::vector<FfsFile> files;

  Guid FileSystem() const;
  // The State byte of a file that is complete and valid, in this volume's polarity.
  uint8_t ValidState() const;
  // Index of the file of that name, or -1.
  int Find(const Guid& name) const;
};

// Data alignment in bytes that file attributes ask for.
uint64_t FileDataAlignment(uint8_t attributes);

// Reads a volume; false with a message in *error when a header, checksum,
// alignment or size does not add up.
bool ParseVolume(const std::vector<uint8_t>& bytes, FirmwareVolume* volume, std::string* error);

// Writes the files back in order, each at the next 8-byte boundary; false
// when a file would be misaligned there or the files do not fit the length.
bool SerializeVolume(const FirmwareVolume& volume, std::vector<uint8_t>* bytes, std::string* error);

// Drops the pad files and inserts new ones wherever a file's alignment
// needs them, so that the volume serialises after files changed size.
void RelayoutVolume(FirmwareVolume* volume);

// Free bytes after the last file once the volume is laid out.
uint64_t FreeSpace(const FirmwareVolume& volume);

}  // namespace firmware
