// The graphics text console: a driver for handles with
// EFI_GRAPHICS_OUTPUT_PROTOCOL that installs EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL
// on the same handle and draws the text with the built-in 8x16 font through
// the output's Blt, in the sixteen UEFI text colours, with an underline
// cursor.
//
// Its modes are 80x25, 80x50 (listed, and supported only when the screen has
// room for it) and, when the screen is larger than 80x25, one that fills the
// screen (128x48 at 1024x768, 100x37 at 800x600); smaller modes are centred.
// The console keeps the character grid and the transcript of everything
// written, for what a person sees.
#pragma once

#include <memory>

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"
#include "emulator/devices/text_output_device.h"
#include "uefi/protocols/graphics_output.h"

namespace emulator {

class GraphicsConsole : public EmulatedDriver, private TextRenderer {
 public:
  GraphicsConsole();
  ~GraphicsConsole() override;

  EFI_HANDLE Controller() const { return controller_; }
  // The text output while the console runs, else null.
  const TextOutputDevice* Output() const { return output_.get(); }

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  // TextRenderer
  bool CanShow(CHAR16 ch) const override;
  void ModeSet(TextScreen& screen) override;
  void Cleared(TextScreen& screen, UINTN attribute) override;
  void Written(TextScreen& screen, std::u16string_view text) override;
  void AttributeSet(UINTN) override {}
  void CursorMoved(TextScreen& screen) override;
  void CursorShown(TextScreen& screen, bool visible) override;

  void DrawCell(TextScreen& screen, UINTN column, UINTN row, bool with_cursor);
  void Redraw(TextScreen& screen);
  void FillScreen(UINT8 background);
  void Refresh(TextScreen& screen);

  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop_ = nullptr;
  std::unique_ptr<TextOutputDevice> output_;
  EFI_HANDLE controller_ = nullptr;
  UINTN origin_x_ = 0;
  UINTN origin_y_ = 0;
  bool cursor_visible_ = true;
  bool cursor_drawn_ = false;
  UINTN cursor_column_ = 0;
  UINTN cursor_row_ = 0;
};

}  // namespace emulator
