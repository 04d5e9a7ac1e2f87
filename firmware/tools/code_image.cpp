#include "firmware/tools/code_image.h"

#include <algorithm>
#include <cstring>

#include "firmware/tools/ffs_section.h"

namespace firmware {

namespace {

const Guid kLzmaSection = *ParseGuid("EE4E5898-3914-4259-9D6E-DC7BD79403CF");
const Guid kBdsArchProtocol = *ParseGuid("665E3FF6-46CC-11D4-9A38-0090273FC14D");

uint64_t Get64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(p[i]) << (8 * i);
  return value;
}

bool ParseExact(const std::vector<uint8_t>& bytes, FirmwareVolume* volume, const char* what, std::string* error) {
  if (!ParseVolume(bytes, volume, error)) return *error = std::string(what) + ": " + *error, false;
  std::vector<uint8_t> again;
  if (!SerializeVolume(*volume, &again, error) || again != bytes)
    return *error = std::string(what) + " does not read back to the same bytes", false;
  return true;
}

// The LZMA GUIDed section of a FIRMWARE_VOLUME_IMAGE file, if it has one.
bool FindLzmaSection(const FfsFile& file, SectionRef* found) {
  if (file.type != kFileTypeFirmwareVolumeImage) return false;
  std::vector<SectionRef> sections;
  std::string ignored;
  if (!ListSections(file.data.data(), file.data.size(), &sections, &ignored)) return false;
  for (const SectionRef& s : sections) {
    if (s.type == kSectionGuidDefined && s.BodySize() >= 20 &&
        ReadGuid(file.data.data() + s.BodyOffset()) == kLzmaSection) {
      *found = s;
      return true;
    }
  }
  return false;
}

bool Decompress(CodeImage* image, const SectionRef& guided, std::string* error) {
  const std::vector<uint8_t>& data = image->outer.files[image->outer_file].data;
  const uint8_t* body = data.data() + guided.BodyOffset();
  const uint16_t data_offset = static_cast<uint16_t>(body[16] | body[17] << 8);
  if (data_offset < guided.header_size + 20 || data_offset > guided.size)
    return *error = "GUIDed section data offset out of range", false;
  image->guided_offset = guided.offset;
  image->guided_size = guided.size;
  image->guided_fields.assign(body, data.data() + guided.offset + data_offset);
  const uint8_t* lzma = data.data() + guided.offset + data_offset;
  return LzmaDecompress(lzma, guided.size - data_offset, &image->payload, &image->lzma, error);
}

bool OpenDxeVolume(CodeImage* image, std::string* error) {
  std::vector<SectionRef> sections;
  if (!ListSections(image->payload.data(), image->payload.size(), &sections, error))
    return *error = "payload: " + *error, false;
  for (const SectionRef& s : sections) {
    if (s.type != kSectionFirmwareVolumeImage) continue;
    const uint8_t* body = image->payload.data() + s.BodyOffset();
    if (s.BodySize() < 0x48) continue;
    const uint64_t length = Get64(body + 32);
    if (length > s.BodySize()) return *error = "payload volume longer than its section", false;
    std::vector<uint8_t> bytes(body, body + length);
    FirmwareVolume volume;
    if (!ParseExact(bytes, &volume, "payload volume", error)) return false;
    if (FindBdsDriver(volume) < 0) continue;
    image->dxe_offset = s.BodyOffset();
    image->dxe = std::move(volume);
    return true;
  }
  return *error = "no volume in the payload holds the BDS driver", false;
}

}  // namespace

int FindBdsDriver(const FirmwareVolume& volume) {
  for (size_t i = 0; i < volume.files.size(); ++i) {
    const FfsFile& file = volume.files[i];
    if (file.type != kFileTypeDriver) continue;
    std::vector<SectionRef> sections;
    std::string ignored;
    if (!ListSections(file.data.data(), file.data.size(), &sections, &ignored)) continue;
    for (const SectionRef& s : sections) {
      if (s.type != kSectionPe32) continue;
      const uint8_t* begin = file.data.data() + s.BodyOffset();
      const uint8_t* end = begin + s.BodySize();
      if (std::search(begin, end, kBdsArchProtocol.bytes.begin(), kBdsArchProtocol.bytes.end()) != end)
        return static_cast<int>(i);
    }
  }
  return -1;
}

bool LoadCodeImage(std::vector<uint8_t> flash, CodeImage* image, std::string* error) {
  *image = CodeImage{};
  image->flash = std::move(flash);
  const std::vector<uint8_t>& f = image->flash;
  // Volumes lie back to back from the start of the flash, each on a 4 KiB block.
  for (uint64_t offset = 0; offset + 0x48 <= f.size();) {
    const uint64_t length = Get64(f.data() + offset + 32);
    if (std::memcmp(f.data() + offset + 40, "_FVH", 4) != 0 || length == 0 || offset + length > f.size()) {
      offset += 0x1000;
      continue;
    }
    std::vector<uint8_t> bytes(f.begin() + offset, f.begin() + offset + length);
    FirmwareVolume volume;
    if (!ParseExact(bytes, &volume, "flash volume", error)) return false;
    for (size_t i = 0; i < volume.files.size(); ++i) {
      SectionRef guided;
      if (!FindLzmaSection(volume.files[i], &guided)) continue;
      image->outer_offset = offset;
      image->outer = std::move(volume);
      image->outer_file = static_cast<int>(i);
      return Decompress(image, guided, error) && OpenDxeVolume(image, error);
    }
    offset += length;
  }
  return *error = "no volume of the flash holds an LZMA-compressed volume file", false;
}

bool BuildCodeImage(CodeImage* image, std::vector<uint8_t>* flash, std::string* error) {
  std::vector<uint8_t> dxe;
  if (!SerializeVolume(image->dxe, &dxe, error)) return *error = "DXE volume: " + *error, false;
  std::vector<uint8_t> payload = image->payload;
  std::copy(dxe.begin(), dxe.end(), payload.begin() + image->dxe_offset);

  std::vector<uint8_t> compressed;
  if (!LzmaCompress(payload, image->lzma, &compressed, error)) return false;

  // The section keeps its GUID and attributes; only the data offset follows
  // the header size, which grows by four when the section needs the long size.
  std::vector<uint8_t> body = image->guided_fields;
  body.insert(body.end(), compressed.begin(), compressed.end());
  const std::vector<uint8_t> section = MakeSection(kSectionGuidDefined, body);
  const uint64_t new_header = section.size() - body.size();
  const uint16_t data_offset = static_cast<uint16_t>(new_header + image->guided_fields.size());
  std::vector<uint8_t> fixed = section;
  fixed[new_header + 16] = static_cast<uint8_t>(data_offset);
  fixed[new_header + 17] = static_cast<uint8_t>(data_offset >> 8);

  FfsFile& file = image->outer.files[image->outer_file];
  std::vector<uint8_t> data(file.data.begin(), file.data.begin() + image->guided_offset);
  data.insert(data.end(), fixed.begin(), fixed.end());
  const uint64_t rest = (image->guided_offset + image->guided_size + 3) & ~uint64_t{3};
  if (rest < file.data.size()) {
    data.resize((data.size() + 3) & ~size_t{3}, 0);
    data.insert(data.end(), file.data.begin() + rest, file.data.end());
  }
  FirmwareVolume outer = image->outer;
  outer.files[image->outer_file].data = std::move(data);
  RelayoutVolume(&outer);
  std::vector<uint8_t> outer_bytes;
  if (!SerializeVolume(outer, &outer_bytes, error)) return *error = "flash volume: " + *error, false;

  *flash = image->flash;
  std::copy(outer_bytes.begin(), outer_bytes.end(), flash->begin() + image->outer_offset);

  CodeImage check;
  if (!LoadCodeImage(*flash, &check, error)) return *error = "written image does not open: " + *error, false;
  std::vector<uint8_t> dxe_again;
  if (!SerializeVolume(check.dxe, &dxe_again, error) || dxe_again != dxe)
    return *error = "written image holds another DXE volume", false;
  return true;
}

}  // namespace firmware
