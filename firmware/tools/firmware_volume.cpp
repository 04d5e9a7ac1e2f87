#include "firmware/tools/firmware_volume.h"

#include <cstring>

namespace firmware {

namespace {

constexpr uint32_t kVolumeSignature = 0x4856465F;  // "_FVH"
constexpr uint32_t kErasePolarity = 0x00000800;
constexpr uint64_t kFileHeaderSize = 24;
constexpr uint64_t kLargeFileHeaderSize = 28;
constexpr uint8_t kFixedDataChecksum = 0xAA;
constexpr uint8_t kStateValid = 0x07;  // header construction, header valid, data valid

// FFS3 volumes may hold files of 16 MiB and more.
const Guid kFfs3FileSystem = *ParseGuid("5473C07A-3DCB-4DCA-BD6F-1E9689E7349A");

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }
uint64_t Align(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

uint8_t Sum8(const uint8_t* p, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint8_t>(sum + p[i]);
  return sum;
}

bool UsesLargeHeader(const FfsFile& file) { return (file.attributes & kFileAttributeLargeFile) != 0; }
uint64_t HeaderSize(const FfsFile& file) { return UsesLargeHeader(file) ? kLargeFileHeaderSize : kFileHeaderSize; }

// The header with both checksums: the header sum is taken with State and
// the data checksum counted as zero.
std::vector<uint8_t> FileHeader(const FfsFile& file) {
  const uint64_t size = HeaderSize(file) + file.data.size();
  std::vector<uint8_t> header(HeaderSize(file), 0);
  std::memcpy(header.data(), file.name.bytes.data(), 16);
  header[18] = file.type;
  header[19] = file.attributes;
  if (UsesLargeHeader(file)) {
    for (int i = 0; i < 4; ++i) header[24 + i] = static_cast<uint8_t>(size >> (8 * i));
  } else {
    for (int i = 0; i < 3; ++i) header[20 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  header[16] = static_cast<uint8_t>(-Sum8(header.data(), header.size()));
  header[17] = (file.attributes & kFileAttributeChecksum) != 0
                   ? static_cast<uint8_t>(-Sum8(file.data.data(), file.data.size()))
                   : kFixedDataChecksum;
  header[23] = file.state;
  return header;
}

bool AllBytesAre(const uint8_t* p, size_t size, uint8_t value) {
  for (size_t i = 0; i < size; ++i)
    if (p[i] != value) return false;
  return true;
}

}  // namespace

Guid FirmwareVolume::FileSystem() const { return ReadGuid(header.data() + 16); }

uint8_t FirmwareVolume::ValidState() const {
  return erase_byte == 0xFF ? static_cast<uint8_t>(~kStateValid) : kStateValid;
}

int FirmwareVolume::Find(const Guid& name) const {
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].name == name && files[i].type != kFileTypePad) return static_cast<int>(i);
  return -1;
}

uint64_t FileDataAlignment(uint8_t attributes) {
  static constexpr uint64_t kAlignments[8] = {1, 16, 128, 512, 1024, 4096, 32768, 65536};
  const unsigned index = (attributes >> 3) & 7;
  // The second alignment bit extends the table upwards from 128 KiB.
  if ((attributes & kFileAttributeDataAlignment2) != 0) return uint64_t{128 * 1024} << index;
  return kAlignments[index];
}

bool ParseVolume(const std::vector<uint8_t>& bytes, FirmwareVolume* volume, std::string* error) {
  *volume = FirmwareVolume{};
  if (bytes.size() < 0x48) return *error = "too small for a volume header", false;
  const uint8_t* p = bytes.data();
  if (Get32(p + 40) != kVolumeSignature) return *error = "no _FVH signature", false;
  const uint64_t length = Get64(p + 32);
  const uint16_t header_length = Get16(p + 48);
  if (length > bytes.size() || header_length < 0x48 || header_length > length || header_length % 2 != 0)
    return *error = "volume length or header length out of range", false;
  uint16_t sum = 0;
  for (uint16_t i = 0; i < header_length; i += 2) sum = static_cast<uint16_t>(sum + Get16(p + i));
  if (sum != 0) return *error = "volume header checksum is wrong", false;

  uint64_t first = header_length;
  const uint16_t ext_offset = Get16(p + 52);
  if (ext_offset != 0) {
    // The extension header's size field lies 16 bytes in, after the volume name.
    if (uint64_t{ext_offset} + 20 > length) return *error = "extension header out of range", false;
    first = uint64_t{ext_offset} + Get32(p + ext_offset + 16);
    if (first > length) return *error = "extension header out of range", false;
  }
  first = Align(first, 8);

  volume->length = length;
  volume->erase_byte = (Get32(p + 44) & kErasePolarity) != 0 ? 0xFF : 0x00;
  volume->header.assign(p, p + first);
  volume->ffs3 = volume->FileSystem() == kFfs3FileSystem;

  uint64_t offset = first;
  while (offset + kFileHeaderSize <= length) {
    const uint8_t* h = p + offset;
    if (AllBytesAre(h, kFileHeaderSize, volume->erase_byte)) break;
    FfsFile file;
    file.name = ReadGuid(h);
    file.type = h[18];
    file.attributes = h[19];
    file.state = h[23];
    uint64_t size = h[20] | h[21] << 8 | h[22] << 16;
    if (UsesLargeHeader(file)) {
      if (!volume->ffs3) return *error = "large file in a volume without FFS3", false;
      if (offset + kLargeFileHeaderSize > length) return *error = "file header past the volume end", false;
      size = Get32(h + 24);
    }
    const uint64_t header_size = HeaderSize(file);
    const std::string where = FormatGuid(file.name) + " at offset " + std::to_string(offset);
    if (size < header_size || offset + size > length) return *error = "file size out of range: " + where, false;
    if ((offset + header_size) % FileDataAlignment(file.attributes) != 0)
      return *error = "file data misaligned: " + where, false;
    file.data.assign(h + header_size, h + size);
    const std::vector<uint8_t> expected = FileHeader(file);
    if (expected[16] != h[16]) return *error = "file header checksum is wrong: " + where, false;
    if (expected[17] != h[17]) return *error = "file data checksum is wrong: " + where, false;
    volume->files.push_back(std::move(file));
    offset = Align(offset + size, 8);
  }
  if (offset < length && !AllBytesAre(p + offset, length - offset, volume->erase_byte))
    return *error = "bytes after the free-space start are not erased", false;
  return true;
}

bool SerializeVolume(const FirmwareVolume& volume, std::vector<uint8_t>* bytes, std::string* error) {
  std::vector<uint8_t>& out = *bytes;
  out = volume.header;
  for (const FfsFile& file : volume.files) {
    out.resize(Align(out.size(), 8), volume.erase_byte);
    if ((out.size() + HeaderSize(file)) % FileDataAlignment(file.attributes) != 0)
      return *error = "file " + FormatGuid(file.name) + " would be misaligned", false;
    if (!UsesLargeHeader(file) && HeaderSize(file) + file.data.size() > 0xFFFFFF)
      return *error = "file " + FormatGuid(file.name) + " needs the large-file header", false;
    const std::vector<uint8_t> header = FileHeader(file);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), file.data.begin(), file.data.end());
  }
  if (out.size() > volume.length)
    return *error = "files need " + std::to_string(out.size()) + " bytes, the volume has " +
                    std::to_string(volume.length), false;
  out.resize(volume.length, volume.erase_byte);
  return true;
}

void RelayoutVolume(FirmwareVolume* volume) {
  std::vector<FfsFile> files;
  uint64_t offset = volume->header.size();
  for (FfsFile& file : volume->files) {
    if (file.type == kFileTypePad) continue;
    offset = Align(offset, 8);
    const uint64_t alignment = FileDataAlignment(file.attributes);
    const uint64_t header_size = HeaderSize(file);
    if ((offset + header_size) % alignment != 0) {
      // The pad file must itself hold at least a header.
      uint64_t data_start = Align(offset + header_size, alignment);
      while (data_start - header_size < offset + kFileHeaderSize) data_start += alignment;
      FfsFile pad;
      pad.name = Guid{};
      pad.type = kFileTypePad;
      pad.state = volume->ValidState();
      pad.data.assign(data_start - header_size - offset - kFileHeaderSize, volume->erase_byte);
      files.push_back(std::move(pad));
      offset = data_start - header_size;
    }
    offset += header_size + file.data.size();
    files.push_back(std::move(file));
  }
  volume->files = std::move(files);
}

uint64_t FreeSpace(const FirmwareVolume& volume) {
  uint64_t offset = volume.header.size();
  for (const FfsFile& file : volume.files) offset = Align(offset, 8) + HeaderSize(file) + file.data.size();
  return offset >= volume.length ? 0 : volume.length - offset;
}

}  // namespace firmware
