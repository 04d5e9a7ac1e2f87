// The EDID block of the emulated monitor: 128 bytes of EDID 1.4 with the
// monitor's preferred (native) timing as the first detailed timing
// descriptor, the established timings of the modes it takes, its range
// limits, its name and serial number, and a correct checksum (all 128 bytes
// add up to 0 modulo 256).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include "uefi/base_types.h"

namespace emulator {

constexpr UINTN kEdidSize = 128;
using EdidBlock = std::array<UINT8, kEdidSize>;

// One video timing, in the units EDID stores (pixels, lines, kHz).
struct VideoTiming {
  UINT32 width;
  UINT32 height;
  UINT32 pixel_clock_khz;
  UINT32 h_blank, h_front_porch, h_sync;
  UINT32 v_blank, v_front_porch, v_sync;
};

// The VESA timings of the reference board's modes.
constexpr VideoTiming kTiming800x600 = {800, 600, 40'000, 256, 40, 128, 28, 1, 4};
constexpr VideoTiming kTiming1024x768 = {1024, 768, 65'000, 320, 24, 136, 38, 3, 6};

struct MonitorConfig {
  std::string manufacturer = "EMU";  // three capital letters (a PNP vendor id)
  UINT16 product = 0x1742;
  UINT32 serial = 1;
  std::string name = "EMU Display";     // up to 13 characters
  std::string serial_text = "0000001";  // up to 13 characters
  VideoTiming preferred = kTiming1024x768;
  UINT16 width_mm = 340;
  UINT16 height_mm = 270;
};

EdidBlock BuildEdid(const MonitorConfig& monitor);
// The header is the fixed pattern and the bytes add up to 0.
bool EdidIsValid(std::span<const UINT8> edid);
// Width and height of the first detailed timing descriptor; nullopt when there is none.
std::optional<std::pair<UINT32, UINT32>> EdidPreferredResolution(std::span<const UINT8> edid);

}  // namespace emulator
