// Sections inside an FFS file's data or a GUIDed section's payload: each
// starts 4-byte aligned with a 4-byte header (8 with the 32-bit size when the
// 24-bit size field holds 0xFFFFFF).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace firmware {

inline constexpr uint8_t kSectionGuidDefined = 0x02;
inline constexpr uint8_t kSectionPe32 = 0x10;
inline constexpr uint8_t kSectionDxeDepex = 0x13;
inline constexpr uint8_t kSectionUserInterface = 0x15;
inline constexpr uint8_t kSectionFirmwareVolumeImage = 0x17;

inline constexpr uint16_t kGuidedSectionProcessingRequired = 0x0001;

struct SectionRef {
  uint8_t type = 0;
  uint64_t offset = 0;       // of the section header in the stream
  uint64_t header_size = 0;  // 4 or 8
  uint64_t size = 0;         // header included
  uint64_t BodyOffset() const { return offset + header_size; }
  uint64_t BodySize() const { return size - header_size; }
};

// Lists the sections of a stream; false with a message when a size runs
// past the stream or cannot hold its header.
bool ListSections(const uint8_t* data, uint64_t size, std::vector<SectionRef>* sections, std::string* error);

// One section of the given type around body, with the 8-byte header when
// the size needs it.
std::vector<uint8_t> MakeSection(uint8_t type, const std::vector<uint8_t>& body);

// Appends a section to a stream at the next 4-byte boundary.
void AppendSection(std::vector<uint8_t>* stream, const std::vector<uint8_t>& section);

}  // namespace firmware
