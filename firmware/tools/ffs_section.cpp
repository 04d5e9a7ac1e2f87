#include "firmware/tools/ffs_section.h"

namespace firmware {

bool ListSections(const uint8_t* data, uint64_t size, std::vector<SectionRef>* sections, std::string* error) {
  sections->clear();
  uint64_t offset = 0;
  while (offset + 4 <= size) {
    const uint8_t* h = data + offset;
    SectionRef section;
    section.type = h[3];
    section.offset = offset;
    section.header_size = 4;
    section.size = h[0] | h[1] << 8 | h[2] << 16;
    if (section.size == 0xFFFFFF) {
      if (offset + 8 > size) return *error = "section header past the stream end", false;
      section.header_size = 8;
      section.size = h[4] | h[5] << 8 | h[6] << 16 | static_cast<uint64_t>(h[7]) << 24;
    }
    if (section.size < section.header_size || offset + section.size > size)
      return *error = "section size out of range at offset " + std::to_string(offset), false;
    sections->push_back(section);
    offset = (offset + section.size + 3) & ~uint64_t{3};
  }
  return true;
}

std::vector<uint8_t> MakeSection(uint8_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> section;
  const uint64_t small = body.size() + 4;
  if (small < 0xFFFFFF) {
    section = {static_cast<uint8_t>(small), static_cast<uint8_t>(small >> 8), static_cast<uint8_t>(small >> 16), type};
  } else {
    const uint64_t large = body.size() + 8;
    section = {0xFF, 0xFF, 0xFF, type};
    for (int i = 0; i < 4; ++i) section.push_back(static_cast<uint8_t>(large >> (8 * i)));
  }
  section.insert(section.end(), body.begin(), body.end());
  return section;
}

void AppendSection(std::vector<uint8_t>* stream, const std::vector<uint8_t>& section) {
  stream->resize((stream->size() + 3) & ~size_t{3}, 0);
  stream->insert(stream->end(), section.begin(), section.end());
}

}  // namespace firmware
