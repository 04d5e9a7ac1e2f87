/*
 * Builds and reads back the byte images of emulated firmware volumes. The file builders wrap a
 * program, a dependency expression or plain content into an FvFile, using EncodeSections where the
 * content is a section stream; EncodeFirmwareVolume then lays the files behind one header.
 * DecodeFirmwareVolume goes the other way and refuses the whole buffer at the first failed bound
 * or section stream, so the non-RAW files of an image it returns all hold streams that parse. The
 * device path helpers name a volume, or a file in it, by GUID.
 */
#include "emulator/core/firmware_volume.h"

#include <cstring>

#include "emulator/core/program_image.h"

namespace emulator {
namespace {

constexpr UINT8 kSignature[8] = {'E', 'M', 'U', 'F', 'V', 0, 0, 1};
constexpr UINTN kVolumeHeaderSize = 32;
// 16 bytes of GUID, 1 of type, 3 of zeros and 4 of data size.
constexpr UINTN kFileHeaderSize = 24;
constexpr UINTN kMaxSectionSize = 0xFFFFFF;

void PutU32(std::vector<UINT8>& out, UINT32 value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<UINT8>(value >> (8 * i)));
}

UINT32 GetU32(const UINT8* p) {
  // p[3] is made unsigned first: as a promoted int, a byte of 0x80 or more would be shifted into
  // the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<UINT32>(p[3]) << 24);
}

void PutGuid(std::vector<UINT8>& out, const EFI_GUID& guid) {
  const auto* bytes = reinterpret_cast<const UINT8*>(&guid);
  out.insert(out.end(), bytes, bytes + sizeof(EFI_GUID));
}

}  // namespace

std::vector<UINT8> EncodeSections(const std::vector<FvSection>& sections) {
  std::vector<UINT8> stream;
  for (const auto& section : sections) {
    // The size covers header and data but not the padding: 5 data bytes give size 9, and the next
    // section starts at offset 12.
    UINTN size = sizeof(EFI_COMMON_SECTION_HEADER) + section.data.size();
    // The size field has 24 bits, so one oversized section gives an empty stream for the whole
    // list, not a shortened one.
    if (size > kMaxSectionSize) return {};
    // Each section starts 4-byte aligned; nothing follows the last one.
    while (stream.size() % 4 != 0) stream.push_back(0);
    stream.push_back(static_cast<UINT8>(size));
    stream.push_back(static_cast<UINT8>(size >> 8));
    stream.push_back(static_cast<UINT8>(size >> 16));
    stream.push_back(section.type);
    stream.insert(stream.end(), section.data.begin(), section.data.end());
  }
  return stream;
}

// Walks the stream header by header and copies each section's bytes out. An empty stream is valid
// and gives an empty list, not nullopt.
std::optional<std::vector<FvSection>> DecodeSections(const std::vector<UINT8>& stream) {
  std::vector<FvSection> sections;
  UINTN offset = 0;
  while (offset < stream.size()) {
    // The header must fit before its size is believed, and the size must cover the header.
    if (stream.size() - offset < sizeof(EFI_COMMON_SECTION_HEADER)) return std::nullopt;
    UINTN size = stream[offset] | (stream[offset + 1] << 8) | (stream[offset + 2] << 16);
    // Comparing with the bytes left, rather than adding size to offset, cannot overflow. The lower
    // bound also makes each round move forward.
    if (size < sizeof(EFI_COMMON_SECTION_HEADER) || size > stream.size() - offset) return std::nullopt;
    const UINT8* data = stream.data() + offset + sizeof(EFI_COMMON_SECTION_HEADER);
    sections.push_back({stream[offset + 3], std::vector<UINT8>(data, stream.data() + offset + size)});
    offset += size;
    if (offset == stream.size()) break;
    // Padding is only there to align the next section: a stream that ends in
    // it is refused, as OVMF refuses it.
    offset = (offset + 3) & ~UINTN{3};
    if (offset >= stream.size()) return std::nullopt;
  }
  return sections;
}

std::vector<UINT8> EncodeFirmwareVolume(const FirmwareVolumeImage& volume) {
  std::vector<UINT8> out(kSignature, kSignature + sizeof(kSignature));
  PutGuid(out, volume.name);
  PutU32(out, static_cast<UINT32>(volume.files.size()));
  PutU32(out, 0);
  for (const auto& file : volume.files) {
    PutGuid(out, file.name);
    out.push_back(file.type);
    out.insert(out.end(), 3, 0);
    PutU32(out, static_cast<UINT32>(file.data.size()));
    out.insert(out.end(), file.data.begin(), file.data.end());
  }
  return out;
}

// The counterpart of EncodeFirmwareVolume. Bytes behind the last counted file are ignored, so the
// buffer may be larger than the volume.
std::optional<FirmwareVolumeImage> DecodeFirmwareVolume(const void* data, UINTN size) {
  if (data == nullptr || size < kVolumeHeaderSize) return std::nullopt;
  const auto* bytes = static_cast<const UINT8*>(data);
  if (std::memcmp(bytes, kSignature, sizeof(kSignature)) != 0) return std::nullopt;
  FirmwareVolumeImage volume;
  std::memcpy(&volume.name, bytes + 8, sizeof(EFI_GUID));
  UINT32 count = GetU32(bytes + 24);
  UINTN offset = kVolumeHeaderSize;
  for (UINT32 i = 0; i < count; ++i) {
    // offset never exceeds size here, since each step is checked before it is taken; otherwise
    // this unsigned subtraction would wrap and pass.
    if (size - offset < kFileHeaderSize) return std::nullopt;
    FvFile file;
    std::memcpy(&file.name, bytes + offset, sizeof(EFI_GUID));
    file.type = bytes[offset + 16];
    UINT32 length = GetU32(bytes + offset + 20);
    offset += kFileHeaderSize;
    if (length > size - offset) return std::nullopt;
    file.data.assign(bytes + offset, bytes + offset + length);
    offset += length;
    // Parsed only as a check; the file keeps its raw stream, which AnswerReadSection decodes again
    // on a read.
    if (file.type != EFI_FV_FILETYPE_RAW && !DecodeSections(file.data)) return std::nullopt;
    volume.files.push_back(std::move(file));
  }
  return volume;
}

std::vector<UINT8> DepexTrue() { return {EFI_DEP_TRUE, EFI_DEP_END}; }

// Builds the expression in postfix order with an AND after each operand but the first: A, B, C
// becomes PUSH A, PUSH B, AND, PUSH C, AND, END. An empty list becomes TRUE, END.
std::vector<UINT8> DepexRequires(std::initializer_list<EFI_GUID> protocols) {
  std::vector<UINT8> depex;
  bool first = true;
  for (const EFI_GUID& guid : protocols) {
    depex.push_back(EFI_DEP_PUSH);
    PutGuid(depex, guid);
    if (!first) depex.push_back(EFI_DEP_AND);
    first = false;
  }
  if (first) depex.push_back(EFI_DEP_TRUE);
  depex.push_back(EFI_DEP_END);
  return depex;
}

// SOR has to be the first opcode of an expression, so it goes in front; `depex` brings its own
// END.
std::vector<UINT8> DepexScheduleOnRequest(const std::vector<UINT8>& depex) {
  std::vector<UINT8> out{EFI_DEP_SOR};
  out.insert(out.end(), depex.begin(), depex.end());
  return out;
}

FvFile DriverFile(const EFI_GUID& name, std::string_view program, const std::vector<UINT8>& depex) {
  return SectionFile(name, EFI_FV_FILETYPE_DRIVER,
                     {{EFI_SECTION_DXE_DEPEX, depex}, {EFI_SECTION_PE32, ImageFileBytes(program)}});
}

FvFile ApplicationFile(const EFI_GUID& name, std::string_view program) {
  return SectionFile(name, EFI_FV_FILETYPE_APPLICATION, {{EFI_SECTION_PE32, ImageFileBytes(program)}});
}

FvFile RawFile(const EFI_GUID& name, std::vector<UINT8> content) {
  return FvFile{name, EFI_FV_FILETYPE_RAW, std::move(content)};
}

FvFile SectionFile(const EFI_GUID& name, EFI_FV_FILETYPE type, const std::vector<FvSection>& sections) {
  return FvFile{name, type, EncodeSections(sections)};
}

path_bytes::Bytes FirmwareVolumeDevicePath(const EFI_GUID& volume) {
  path_bytes::Bytes node = path_bytes::Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, &volume, sizeof(volume));
  return path_bytes::AppendNode(nullptr, path_bytes::View(node));
}

path_bytes::Bytes FirmwareFileDevicePath(const EFI_GUID& volume, const EFI_GUID& file) {
  path_bytes::Bytes fv = FirmwareVolumeDevicePath(volume);
  path_bytes::Bytes node = path_bytes::Node(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, &file, sizeof(file));
  return path_bytes::AppendNode(path_bytes::View(fv), path_bytes::View(node));
}

// The first file wins when names repeat. The pointer refers into image_, so it is good only as
// long as this object.
const FvFile* FirmwareVolumeProtocol::FindFile(const EFI_GUID& name) const {
  for (const auto& file : image_.files)
    if (file.name == name) return &file;
  return nullptr;
}

}  // namespace emulator
