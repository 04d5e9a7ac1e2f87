/*
 * Emulates a one-mode graphics output whose pixels live in ordinary memory, where they can be read
 * back. The constructor fills the frame buffer and links the mode, its information and the
 * protocol record together; Install then publishes them on a handle. Drawing enters through the
 * static Blt, which finds the object through Owner and passes the work to the frame buffer.
 * Picture, Region and WritePng read that same buffer. The published pointers refer to members, so
 * the object must outlive their use.
 */
#include "emulator/hooks/graphics_screen.h"

#include "emulator/core/platform.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/png_image.h"

namespace emulator {
namespace {

// A hardware vendor node naming the test screen.
constexpr EFI_GUID kScreenVendor = {0x5C1B2E7A, 0x1D4F, 0x4B7E, {0x8A, 0x3C, 0x6E, 0x21, 0x90, 0x4D, 0x7B, 0x02}};

}  // namespace

// The protocol is the first member of its record.
GraphicsScreen* GraphicsScreen::Owner(EFI_GRAPHICS_OUTPUT_PROTOCOL* This) {
  return This == nullptr ? nullptr : reinterpret_cast<Record*>(This)->owner;
}

// The product is widened to UINTN first, so it is not computed in 32 bits.
GraphicsScreen::GraphicsScreen(UINT32 width, UINT32 height) : frame_(UINTN{width} * height) {
  frame_.Resize(width, height);
  // A pattern in which no two neighbouring pixels are alike.
  for (UINT32 y = 0; y < height; ++y) {
    for (UINT32 x = 0; x < width; ++x) {
      // The pixel at x 5, y 3 gets blue 5, green 3 and red 6 (5 xor 3). The casts keep the low
      // byte, so the values repeat every 256 pixels, but one step in x or y still changes blue or
      // green.
      frame_.Pixels()[UINTN{y} * width + x] = {static_cast<UINT8>(x), static_cast<UINT8>(y), static_cast<UINT8>(x ^ y), 0};
    }
  }
  info_.HorizontalResolution = width;
  info_.VerticalResolution = height;
  info_.PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
  // Equal to the width: rows have no padding, which the index y * width + x above also relies on.
  info_.PixelsPerScanLine = width;
  mode_.MaxMode = 1;
  mode_.Mode = 0;
  mode_.Info = &info_;
  mode_.SizeOfInfo = sizeof(info_);
  // The protocol points at mode_, which points at info_, so queries through the protocol see these
  // members directly.
  gop_.protocol = {QueryMode, SetMode, Blt, &mode_};
  gop_.owner = this;
  // The device path is one vendor node followed by the end node that closes it. Install publishes
  // path_.data(), so path_ must not be resized afterwards.
  path_ = path_bytes::Node(HARDWARE_DEVICE_PATH, HW_VENDOR_DP, &kScreenVendor, sizeof(kScreenVendor));
  const path_bytes::Bytes end = path_bytes::End();
  path_.insert(path_.end(), end.begin(), end.end());
}

EFI_STATUS GraphicsScreen::Install(bool with_device_path) {
  if (with_device_path)
    return BootServices()->InstallMultipleProtocolInterfaces(&handle_, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                                              &gop_.protocol, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                              path_.data(), nullptr);
  // Both variants pass handle_, which starts null, so the first install creates the handle. The
  // closing nullptr ends the argument list.
  return BootServices()->InstallMultipleProtocolInterfaces(&handle_, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID,
                                                            &gop_.protocol, nullptr);
}

std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> GraphicsScreen::Picture() const {
  return Region(0, 0, Width(), Height());
}

std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> GraphicsScreen::Region(UINT32 x, UINT32 y, UINT32 width,
                                                                  UINT32 height) const {
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> pixels;
  // The rectangle is clipped at the right and bottom edges. On an 800 pixel wide screen,
  // Region(790, 0, 20, 1) returns 10 pixels, so callers must not assume width * height entries.
  for (UINT32 row = y; row < y + height && row < Height(); ++row)
    for (UINT32 column = x; column < x + width && column < Width(); ++column) pixels.push_back(frame_.At(column, row));
  return pixels;
}

bool GraphicsScreen::WritePng(const std::string& path) const {
  return emulator::WritePng(path, frame_.Pixels(), Width(), Height(), Width());
}

EFI_STATUS EFIAPI GraphicsScreen::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode, UINTN* size,
                                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) noexcept {
  GraphicsScreen* owner = Owner(This);
  // Mode 0 is the only valid number, in line with MaxMode being 1.
  if (owner == nullptr || size == nullptr || info == nullptr || mode != 0) return EFI_INVALID_PARAMETER;
  VOID* copy = nullptr;
  // The caller receives its own pool copy and frees it with FreePool, so a pointer to info_ must
  // not be handed out. The outputs are written only once the allocation has succeeded.
  EFI_STATUS status = BootServices()->AllocatePool(EfiBootServicesData, sizeof(owner->info_), &copy);
  if (EFI_ERROR(status)) return status;
  *static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(copy) = owner->info_;
  *size = sizeof(owner->info_);
  *info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(copy);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsScreen::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode) noexcept {
  if (Owner(This) == nullptr) return EFI_INVALID_PARAMETER;
  return mode == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GraphicsScreen::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN source_x, UINTN source_y,
                                      UINTN destination_x, UINTN destination_y, UINTN width, UINTN height,
                                      UINTN delta) noexcept {
  GraphicsScreen* owner = Owner(This);
  if (owner == nullptr) return EFI_INVALID_PARAMETER;
  // Counted before the drawing is tried, so calls that the frame buffer rejects are included.
  ++owner->blt_calls_;
  return owner->frame_.Blt(buffer, operation, source_x, source_y, destination_x, destination_y, width, height, delta);
}

}  // namespace emulator
