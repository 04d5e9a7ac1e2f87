/*
 * Converts whole buffers to and from LZMA data with its 13-byte header, through liblzma. Both
 * directions prepare an lzma_stream and hand it to RunStream, which appends the result to the
 * output and ends the stream. Decompression also returns the properties it found, in the form that
 * compression takes. After a failure the output may hold partial data.
 */
#include "firmware/tools/lzma_codec.h"

#include <lzma.h>

namespace firmware {

namespace {

constexpr uint64_t kHeaderSize = 13;

// Runs a prepared stream over all of in; the stream is ended on every path.
bool RunStream(lzma_stream* stream, const uint8_t* in, uint64_t in_size, std::vector<uint8_t>* out,
               std::string* error) {
  stream->next_in = in;
  // All input is supplied at once, so LZMA_FINISH is right from the first call; only the output
  // comes in pieces.
  stream->avail_in = in_size;
  uint8_t buffer[1 << 16];
  lzma_ret ret = LZMA_OK;
  while (ret == LZMA_OK) {
    stream->next_out = buffer;
    stream->avail_out = sizeof(buffer);
    ret = lzma_code(stream, LZMA_FINISH);
    // The last call can return LZMA_STREAM_END together with output, so the bytes are copied
    // before ret is tested.
    out->insert(out->end(), buffer, buffer + (sizeof(buffer) - stream->avail_out));
  }
  lzma_end(stream);
  if (ret != LZMA_STREAM_END) return *error = "LZMA error " + std::to_string(ret), false;
  return true;
}

}  // namespace

bool LzmaDecompress(const uint8_t* data, uint64_t size, std::vector<uint8_t>* out, LzmaProperties* properties,
                    std::string* error) {
  if (size < kHeaderSize) return *error = "LZMA data shorter than its header", false;
  properties->properties = data[0];
  properties->dictionary_size = data[1] | data[2] << 8 | data[3] << 16 | static_cast<uint32_t>(data[4]) << 24;
  uint64_t expected = 0;
  for (int i = 0; i < 8; ++i) expected |= static_cast<uint64_t>(data[5 + i]) << (8 * i);
  out->clear();
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&stream, UINT64_MAX) != LZMA_OK) return *error = "cannot start the LZMA decoder", false;
  // The decoder gets the header too, since the lzma_alone format includes it.
  if (!RunStream(&stream, data, size, out, error)) return false;
  // All ones means that the size is unknown, which leaves nothing to compare.
  if (expected != UINT64_MAX && out->size() != expected)
    return *error = "LZMA data decodes to a size other than its header says", false;
  return true;
}

bool LzmaCompress(const std::vector<uint8_t>& in, const LzmaProperties& properties, std::vector<uint8_t>* out,
                  std::string* error) {
  lzma_options_lzma options;
  if (lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME)) return *error = "no LZMA preset", false;
  const unsigned p = properties.properties;
  // The byte packs (pb * 5 + lp) * 9 + lc: 0x5D is 93, giving lc 3, lp 0, pb 2.
  options.lc = p % 9;
  options.lp = (p / 9) % 5;
  options.pb = p / 45;
  options.dict_size = properties.dictionary_size;
  options.ext_flags = 0;  // no end marker: the size is in the header
  lzma_set_ext_size(options, in.size());
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  out->clear();
  // The raw encoder writes no header, so its 13 bytes go first, little-endian.
  out->push_back(properties.properties);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(properties.dictionary_size >> (8 * i)));
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<uint8_t>(static_cast<uint64_t>(in.size()) >> (8 * i)));
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) return *error = "cannot start the LZMA encoder", false;
  return RunStream(&stream, in.data(), in.size(), out, error);
}

}  // namespace firmware
