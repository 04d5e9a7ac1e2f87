// Emulated firmware volumes: their byte format, builders for their files, and
// the PI firmware volume protocol (FV2) that serves one volume. Like real
// firmware, every volume carries FV2; the Framework volume protocol is added
// only where a board asks for it (framework_firmware_volume.h).
//
// Volume format (little-endian; every size is checked against the buffer
// when a volume is read back):
//
//   offset 0   "EMUFV" 00 00 01          signature and format version 1
//   offset 8   volume name GUID          16 bytes
//   offset 24  UINT32 file count, UINT32 zero
//   offset 32  files, back to back:
//                file name GUID (16), UINT8 file type, 3 zero bytes,
//                UINT32 data size, then the data
//
// A RAW file's data is its content. Any other file's data is a section
// stream in the PI format: each section an EFI_COMMON_SECTION_HEADER (24-bit
// size including the header, type) and its bytes, padded to 4 bytes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "uefi/protocols/firmware_volume2.h"

namespace emulator {

struct FvSection {
  EFI_SECTION_TYPE type;
  std::vector<UINT8> data;
};

struct FvFile {
  EFI_GUID name;
  EFI_FV_FILETYPE type;
  std::vector<UINT8> data;  // content (RAW) or section stream
};

struct FirmwareVolumeImage {
  EFI_GUID name;
  std::vector<FvFile> files;
};

// Sections back to back, each 4-byte aligned, the last one unpadded.
std::vector<UINT8> EncodeSections(const std::vector<FvSection>& sections);
// Nullopt when the stream is malformed (a section past the end, or padding
// after the last section).
std::optional<std::vector<FvSection>> DecodeSections(const std::vector<UINT8>& stream);
std::vector<UINT8> EncodeFirmwareVolume(const FirmwareVolumeImage& volume);
std::optional<FirmwareVolumeImage> DecodeFirmwareVolume(const void* data, UINTN size);

// Dependency expressions.
std::vector<UINT8> DepexTrue();
// TRUE once every protocol is installed.
std::vector<UINT8> DepexRequires(std::initializer_list<EFI_GUID> protocols);
// The same expression, held back until Schedule is called for the file.
std::vector<UINT8> DepexScheduleOnRequest(const std::vector<UINT8>& depex);

// A DXE driver file: the image of `program` and a dependency expression.
FvFile DriverFile(const EFI_GUID& name, std::string_view program,
                  const std::vector<UINT8>& depex = DepexTrue());
FvFile ApplicationFile(const EFI_GUID& name, std::string_view program);
FvFile RawFile(const EFI_GUID& name, std::vector<UINT8> content);
FvFile SectionFile(const EFI_GUID& name, EFI_FV_FILETYPE type, const std::vector<FvSection>& sections);

// Fv(name) followed by the end node: the device path of a volume's handle.
path_bytes::Bytes FirmwareVolumeDevicePath(const EFI_GUID& volume);
// Fv(volume)/FvFile(file): the path LoadImage takes for a file of a volume.
path_bytes::Bytes FirmwareFileDevicePath(const EFI_GUID& volume, const EFI_GUID& file);

// The FV2 protocol serving one volume. The interface is owned here; the
// handle it is installed on belongs to the DXE dispatcher.
class FirmwareVolumeProtocol {
 public:
  explicit FirmwareVolumeProtocol(FirmwareVolumeImage image);
  FirmwareVolumeProtocol(const FirmwareVolumeProtocol&) = delete;
  FirmwareVolumeProtocol& operator=(const FirmwareVolumeProtocol&) = delete;

  EFI_FIRMWARE_VOLUME2_PROTOCOL* Protocol() { return &block_.protocol; }
  const FirmwareVolumeImage& Image() const { return image_; }
  const FvFile* FindFile(const EFI_GUID& name) const;

 private:
  // The members are reached only through this object's own table, so `This` is its block.
  static FirmwareVolumeProtocol* Owner(const EFI_FIRMWARE_VOLUME2_PROTOCOL* protocol) {
    return reinterpret_cast<const Block*>(protocol)->owner;
  }
  friend struct FirmwareVolumeMembers;

  struct Block {
    EFI_FIRMWARE_VOLUME2_PROTOCOL protocol;
    FirmwareVolumeProtocol* owner;
  };
  Block block_;
  FirmwareVolumeImage image_;
};

}  // namespace emulator
