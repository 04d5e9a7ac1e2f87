// The hotkey prompt image on the graphics output: image 1 (the Del prompt)
// until a hotkey is taken, then image 2 (the wait notice) in its place. The
// screen rectangle under the current image is kept, so that the next image
// first puts it back.
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_detection.h"
#include "hotkeys/hotkey_table.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "protocols/image_package_display.h"
#include "uefi/device_path.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/hii_image.h"

namespace bootmanager {

constinit UINT8 mHotkeyImageRedraw = 1;

namespace {

constinit EFI_GRAPHICS_OUTPUT_PROTOCOL* mHotkeyGraphicsOutput = nullptr;
constinit EFI_GRAPHICS_OUTPUT_BLT_PIXEL* mSavedBackground = nullptr;
constinit UINT16 mSavedWidth = 0;
constinit UINT16 mSavedHeight = 0;

// The display protocol's drawing mode for the prompt; its meaning belongs to
// that protocol.
constexpr UINTN kPromptDrawMode = 9;
constexpr UINTN kPromptLeft = 10;
constexpr UINTN kPromptBottomMargin = 4;

// The top row of an image `height` pixels high, or false when the screen is
// too small to hold it at the prompt's place.
bool PromptTop(UINTN width, UINTN height, UINTN* top) {
  const EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE* mode = mHotkeyGraphicsOutput->Mode;
  if (mode == nullptr || mode->Info == nullptr) return false;
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = *mode->Info;
  if (height + kPromptBottomMargin > info.VerticalResolution || width + kPromptLeft > info.HorizontalResolution)
    return false;
  *top = info.VerticalResolution - height - kPromptBottomMargin;
  return true;
}

void RestoreBackground() {
  if (mSavedBackground == nullptr) return;
  UINTN top = 0;
  if (PromptTop(mSavedWidth, mSavedHeight, &top))
    mHotkeyGraphicsOutput->Blt(mHotkeyGraphicsOutput, mSavedBackground, EfiBltBufferToVideo, 0, 0, kPromptLeft, top,
                               mSavedWidth, mSavedHeight, 0);
  ReleasePool(mSavedBackground);
  mSavedBackground = nullptr;
}

}  // namespace

EFI_STATUS HotkeyFindGraphicsOutput() {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &count,
                                        handles.Out())))
    return EFI_NOT_FOUND;
  for (UINTN i = 0; i < count; ++i) {
    VOID* path = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles.Get()[i], &EFI_DEVICE_PATH_PROTOCOL_GUID, &path))) continue;
    VOID* output = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles.Get()[i], &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &output))) continue;
    mHotkeyGraphicsOutput = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(output);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

void HotkeyDrawImage() {
  if (!IsHotkeyDisplayEnabled() || mImagePackageDisplay == nullptr || mHotkeyImageHandle == nullptr ||
      mHotkeyHiiImage == nullptr)
    return;
  if (mHotkeyGraphicsOutput == nullptr && EFI_ERROR(HotkeyFindGraphicsOutput())) return;
  const EFI_IMAGE_ID id = AnyHotkeyTaken() ? 2 : 1;
  RestoreBackground();

  EFI_IMAGE_INPUT image = {};
  if (EFI_ERROR(mHotkeyHiiImage->GetImage(mHotkeyHiiImage, mHotkeyImageHandle, id, &image))) return;
  // Only the size is used: the display protocol draws the image itself.
  ReleasePool(image.Bitmap);
  UINTN top = 0;
  if (!PromptTop(image.Width, image.Height, &top)) return;
  PoolBuffer<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> background(static_cast<EFI_GRAPHICS_OUTPUT_BLT_PIXEL*>(
      AllocateBootPool(static_cast<UINTN>(image.Width) * image.Height * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL))));
  if (background.Get() == nullptr) return;
  mHotkeyGraphicsOutput->Blt(mHotkeyGraphicsOutput, background.Get(), EfiBltVideoToBltBuffer, kPromptLeft, top, 0, 0,
                             image.Width, image.Height, 0);
  mSavedBackground = background.Release();
  mSavedWidth = image.Width;
  mSavedHeight = image.Height;
  mImagePackageDisplay->DrawImage(mImagePackageDisplay, mHotkeyImageHandle, id, kPromptDrawMode, kPromptLeft, top);
}

EFI_STATUS HotkeyDisplay() {
  if (mSystemConfiguration.DiagnosticSplash == 1) return EFI_SUCCESS;
  if (IsHotkeyDisplayEnabled() && mUcrConfiguration.SuppressSplash == 0) HotkeyDrawImage();
  return EFI_SUCCESS;
}

void HotkeySetImageRedraw(BOOLEAN redraw) {
  mHotkeyImageRedraw = redraw ? 1 : 0;
  if (redraw) return;
  // The prompt is not drawn again from here on (the screen has been taken
  // over), so the background under it is no longer needed.
  ReleasePool(mSavedBackground);
  mSavedBackground = nullptr;
}

}  // namespace bootmanager
