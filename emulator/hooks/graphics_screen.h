// A screen for the tests of what the boot manager draws: an
// EFI_GRAPHICS_OUTPUT_PROTOCOL with one mode over a frame buffer, on a new
// handle that has a device path (optionally without one, as some outputs
// are). The screen starts filled with a pattern, so that a picture shows
// whether what was under a drawing came back.
//
//   emulator::GraphicsScreen screen(800, 600);
//   screen.Install();
//   ... the driver draws ...
//   screen.Picture();                 // the pixels, row by row
//   screen.WritePng("prompt.png");
#pragma once

#include <string>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "emulator/devices/frame_buffer.h"
#include "uefi/protocols/graphics_output.h"

namespace emulator {

class GraphicsScreen {
 public:
  GraphicsScreen(UINT32 width, UINT32 height);
  GraphicsScreen(const GraphicsScreen&) = delete;
  GraphicsScreen& operator=(const GraphicsScreen&) = delete;

  // Installs the output on a new handle, with a device path unless told not to.
  EFI_STATUS Install(bool with_device_path = true);

  EFI_HANDLE Handle() const { return handle_; }
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop() { return &gop_.protocol; }
  UINT32 Width() const { return frame_.Width(); }
  UINT32 Height() const { return frame_.Height(); }
  // The visible pixels, row by row from the top.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Picture() const;
  // The rectangle (x, y, width, height) of Picture().
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Region(UINT32 x, UINT32 y, UINT32 width, UINT32 height) const;
  bool WritePng(const std::string& path) const;
  // How often Blt was called.
  size_t BltCalls() const { return blt_calls_; }

 private:
  struct Record {
    EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;
    GraphicsScreen* owner;
  };
  static GraphicsScreen* Owner(EFI_GRAPHICS_OUTPUT_PROTOCOL* This);
  static EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode, UINTN* size,
                                     EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) noexcept;
  static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode) noexcept;
  static EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                               EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN source_x, UINTN source_y,
                               UINTN destination_x, UINTN destination_y, UINTN width, UINTN height,
                               UINTN delta) noexcept;

  FrameBuffer frame_;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info_{};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode_{};
  Record gop_{};
  path_bytes::Bytes path_;
  EFI_HANDLE handle_ = nullptr;
  size_t blt_calls_ = 0;
};

}  // namespace emulator
