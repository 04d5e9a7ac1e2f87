#include "emulator/devices/edid.h"

#include <algorithm>
#include <cstring>

namespace emulator {
namespace {

constexpr UINT8 kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
constexpr UINTN kFirstDescriptor = 54;
constexpr UINTN kDescriptorSize = 18;

void PutDetailedTiming(UINT8* d, const VideoTiming& t, UINT16 width_mm, UINT16 height_mm) {
  UINT32 clock = t.pixel_clock_khz / 10;  // units of 10 kHz
  d[0] = clock & 0xFF;
  d[1] = (clock >> 8) & 0xFF;
  d[2] = t.width & 0xFF;
  d[3] = t.h_blank & 0xFF;
  d[4] = static_cast<UINT8>(((t.width >> 8) & 0x0F) << 4 | ((t.h_blank >> 8) & 0x0F));
  d[5] = t.height & 0xFF;
  d[6] = t.v_blank & 0xFF;
  d[7] = static_cast<UINT8>(((t.height >> 8) & 0x0F) << 4 | ((t.v_blank >> 8) & 0x0F));
  d[8] = t.h_front_porch & 0xFF;
  d[9] = t.h_sync & 0xFF;
  d[10] = static_cast<UINT8>((t.v_front_porch & 0x0F) << 4 | (t.v_sync & 0x0F));
  d[11] = static_cast<UINT8>(((t.h_front_porch >> 8) & 3) << 6 | ((t.h_sync >> 8) & 3) << 4 |
                             ((t.v_front_porch >> 4) & 3) << 2 | ((t.v_sync >> 4) & 3));
  d[12] = width_mm & 0xFF;
  d[13] = height_mm & 0xFF;
  d[14] = static_cast<UINT8>(((width_mm >> 8) & 0x0F) << 4 | ((height_mm >> 8) & 0x0F));
  d[15] = 0;
  d[16] = 0;
  d[17] = 0x18;  // digital separate sync, both polarities negative
}

// A display descriptor holding text: tag FCh (name) or FFh (serial number).
void PutTextDescriptor(UINT8* d, UINT8 tag, const std::string& text) {
  d[3] = tag;
  UINT8* field = d + 5;
  size_t length = std::min<size_t>(text.size(), 13);
  std::memcpy(field, text.data(), length);
  if (length < 13) {
    field[length] = 0x0A;
    std::fill(field + length + 1, field + 13, 0x20);
  }
}

}  // namespace

EdidBlock BuildEdid(const MonitorConfig& monitor) {
  EdidBlock e{};
  std::memcpy(e.data(), kHeader, sizeof(kHeader));
  UINT16 vendor = 0;
  for (size_t i = 0; i < 3; ++i) {
    char c = i < monitor.manufacturer.size() ? monitor.manufacturer[i] : 'A';
    vendor = static_cast<UINT16>(vendor << 5 | ((c - 'A' + 1) & 0x1F));
  }
  e[8] = vendor >> 8;  // the vendor id is the one big-endian field
  e[9] = vendor & 0xFF;
  e[10] = monitor.product & 0xFF;
  e[11] = monitor.product >> 8;
  for (int i = 0; i < 4; ++i) e[12 + i] = (monitor.serial >> (8 * i)) & 0xFF;
  e[16] = 1;            // week of manufacture
  e[17] = 2020 - 1990;  // year of manufacture
  e[18] = 1;            // EDID 1.4
  e[19] = 4;
  e[20] = 0x0E;  // analog input: separate, composite and sync-on-green sync
  e[21] = static_cast<UINT8>(monitor.width_mm / 10);  // cm
  e[22] = static_cast<UINT8>(monitor.height_mm / 10);
  e[23] = 120;   // gamma 2.2
  e[24] = 0xEA;  // DPMS standby/suspend/off, RGB colour, preferred timing is native
  constexpr UINT8 kSrgbChromaticity[10] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
  std::memcpy(&e[25], kSrgbChromaticity, sizeof(kSrgbChromaticity));
  e[35] = 0x21;  // 640x480@60, 800x600@60
  e[36] = 0x08;  // 1024x768@60
  e[37] = 0x00;
  for (UINTN i = 38; i < 54; ++i) e[i] = 0x01;  // no standard timings

  PutDetailedTiming(&e[kFirstDescriptor], monitor.preferred, monitor.width_mm, monitor.height_mm);
  UINT8* range = &e[kFirstDescriptor + kDescriptorSize];
  range[3] = 0xFD;
  range[5] = 50;  // vertical Hz
  range[6] = 75;
  range[7] = 30;  // horizontal kHz
  range[8] = 60;
  range[9] = 8;      // pixel clock up to 80 MHz
  range[10] = 0x01;  // range limits only
  range[11] = 0x0A;
  std::fill(range + 12, range + kDescriptorSize, 0x20);
  PutTextDescriptor(&e[kFirstDescriptor + 2 * kDescriptorSize], 0xFC, monitor.name);
  PutTextDescriptor(&e[kFirstDescriptor + 3 * kDescriptorSize], 0xFF, monitor.serial_text);

  e[126] = 0;  // no extension blocks
  UINT8 sum = 0;
  for (UINTN i = 0; i < 127; ++i) sum = static_cast<UINT8>(sum + e[i]);
  e[127] = static_cast<UINT8>(0x100 - sum);
  return e;
}

bool EdidIsValid(std::span<const UINT8> edid) {
  if (edid.size() < kEdidSize || std::memcmp(edid.data(), kHeader, sizeof(kHeader)) != 0) return false;
  UINT8 sum = 0;
  for (UINTN i = 0; i < kEdidSize; ++i) sum = static_cast<UINT8>(sum + edid[i]);
  return sum == 0;
}

std::optional<std::pair<UINT32, UINT32>> EdidPreferredResolution(std::span<const UINT8> edid) {
  if (edid.size() < kEdidSize) return std::nullopt;
  const UINT8* d = &edid[kFirstDescriptor];
  if (d[0] == 0 && d[1] == 0) return std::nullopt;  // a display descriptor, not a timing
  UINT32 width = d[2] | ((d[4] >> 4) << 8);
  UINT32 height = d[5] | ((d[7] >> 4) << 8);
  return std::make_pair(width, height);
}

}  // namespace emulator
