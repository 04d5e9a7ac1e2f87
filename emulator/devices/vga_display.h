// The VGA controller at 00:02.0 and its monitor.
//
// A driver for the PCI function of class 03h/00h. Started with no remaining
// path (or one naming its output), it creates the display output child
// <controller path>/AcpiAdr(0x80010100) with EFI_GRAPHICS_OUTPUT_PROTOCOL,
// the EDID discovered and EDID active protocols (the monitor's 128-byte
// EDID) and its device path, and opens the controller's PCI I/O for it as a
// child controller; started with an end node it takes the controller and
// makes no child until asked for the output.
//
// The output's modes are the configured resolutions (800x600 and 1024x768 by
// default), 32-bit blue-green-red pixels in a linear frame buffer; it starts
// in the monitor's preferred mode. QueryMode hands out a pool copy of the
// mode information that the caller frees.
#pragma once

#include <memory>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/edid.h"
#include "emulator/devices/frame_buffer.h"
#include "uefi/protocols/edid.h"
#include "uefi/protocols/graphics_output.h"

namespace emulator {

// _ADR of the display output: a VGA-type output, as real graphics drivers name it.
constexpr UINT32 kVgaOutputAdr = 0x80010100;

struct DisplayConfig {
  std::vector<std::pair<UINT32, UINT32>> modes = {{800, 600}, {1024, 768}};
  MonitorConfig monitor;  // its preferred timing picks the starting mode
};

class VgaDisplay : public EmulatedDriver {
 public:
  explicit VgaDisplay(DisplayConfig config = {});
  ~VgaDisplay() override;

  EFI_HANDLE Controller() const { return controller_; }
  // The display output child, null while there is none.
  EFI_HANDLE Output() const { return output_; }
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop() { return &gop_.protocol; }
  const FrameBuffer& Frame() const { return frame_; }
  const EdidBlock& Edid() const { return edid_; }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  EFI_STATUS CreateOutput(EFI_HANDLE controller);
  EFI_STATUS ApplyMode(UINT32 mode);

  static EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode, UINTN* size,
                                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) noexcept;
  static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode) noexcept;
  static EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                               EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN source_x, UINTN source_y,
                               UINTN destination_x, UINTN destination_y, UINTN width, UINTN height,
                               UINTN delta) noexcept;

  DisplayConfig config_;
  std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> modes_;
  FrameBuffer frame_;
  EdidBlock edid_;
  ProtocolRecord<EFI_GRAPHICS_OUTPUT_PROTOCOL, VgaDisplay> gop_{};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE gop_mode_{};
  EFI_EDID_DISCOVERED_PROTOCOL edid_discovered_{};
  EFI_EDID_ACTIVE_PROTOCOL edid_active_{};
  path_bytes::Bytes output_path_;
  EFI_HANDLE controller_ = nullptr;
  EFI_HANDLE output_ = nullptr;
};

}  // namespace emulator
