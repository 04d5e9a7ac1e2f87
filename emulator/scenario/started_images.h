// The record of the started images, as a boot sends it to the runner: a
// count, then per image its texts, load options and outcome (byte_stream.h
// encoding). Decoding is bounded: a record that does not parse gives nothing.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "emulator/scenario/scenario_result.h"

namespace emulator {

std::vector<UINT8> EncodeStartedImages(const std::vector<StartedImage>& images);
std::optional<std::vector<StartedImage>> DecodeStartedImages(std::span<const UINT8> bytes);

}  // namespace emulator
