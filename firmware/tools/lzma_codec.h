// The LZMA data of an LZMA GUIDed section: a 13-byte header (properties byte
// for lc/lp/pb, 32-bit dictionary size, 64-bit uncompressed size) and the
// raw LZMA stream. The firmware's decoder needs the real uncompressed size
// in the header: with the "unknown size" value it never finishes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace firmware {

struct LzmaProperties {
  uint8_t properties = 0x5D;  // lc 3, lp 0, pb 2
  uint32_t dictionary_size = 1u << 24;
};

bool LzmaDecompress(const uint8_t* data, uint64_t size, std::vector<uint8_t>* out, LzmaProperties* properties,
                    std::string* error);

// Compresses with the given properties, writes the real size into the
// header and no end marker into the stream.
bool LzmaCompress(const std::vector<uint8_t>& in, const LzmaProperties& properties, std::vector<uint8_t>* out,
                  std::string* error);

}  // namespace firmware
