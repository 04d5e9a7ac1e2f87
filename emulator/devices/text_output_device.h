// EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL over a TextScreen, shared by the graphics
// text console and the serial terminal; each of them shows the screen its
// own way through a TextRenderer.
//
// Mode 0 is 80x25 on every device; a mode the device lists but cannot show
// (80x50 on a screen too small for it) answers EFI_UNSUPPORTED to QueryMode
// and SetMode, as UEFI asks. SetMode and ClearScreen blank the screen in the
// current background; Reset goes back to mode 0 in light gray on black.
// OutputString interprets CR, LF, BS and NUL (see text_screen.h); it returns
// EFI_WARN_UNKNOWN_GLYPH when the device had to show a character it cannot
// draw, and TestString reports such characters with EFI_UNSUPPORTED.
#pragma once

#include <vector>

#include "emulator/devices/driver_support.h"
#include "emulator/devices/text_screen.h"
#include "uefi/protocols/simple_text_output.h"

namespace emulator {

struct TextMode {
  UINTN columns;
  UINTN rows;
  bool supported = true;
};

// How one device shows what the text output does. Every call comes after
// the screen has changed.
class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  virtual bool CanShow(CHAR16 ch) const = 0;
  virtual void ModeSet(TextScreen& screen) = 0;  // new size, blank
  virtual void Cleared(TextScreen& screen, UINTN attribute) = 0;
  virtual void Written(TextScreen& screen, std::u16string_view text) = 0;
  virtual void AttributeSet(UINTN attribute) = 0;
  virtual void CursorMoved(TextScreen& screen) = 0;
  virtual void CursorShown(TextScreen& screen, bool visible) = 0;
};

// The longest string OutputString and TestString read before they give up on finding its end.
constexpr UINTN kMaxOutputString = 1 << 20;

class TextOutputDevice {
 public:
  TextOutputDevice(std::vector<TextMode> modes, TextRenderer& renderer);
  TextOutputDevice(const TextOutputDevice&) = delete;
  TextOutputDevice& operator=(const TextOutputDevice&) = delete;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Protocol() { return &out_.protocol; }
  const TextScreen& Screen() const { return screen_; }
  // Mode 0, default attribute, cursor shown: the state a device starts in.
  void Begin();

 private:
  EFI_STATUS SetModeNumber(UINTN mode);
  void SyncCursor();

  static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* string) noexcept;
  static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* string) noexcept;
  static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode, UINTN* columns,
                                     UINTN* rows) noexcept;
  static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode) noexcept;
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN attribute) noexcept;
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN column,
                                             UINTN row) noexcept;
  static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN visible) noexcept;

  std::vector<TextMode> modes_;
  TextRenderer& renderer_;
  ProtocolRecord<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL, TextOutputDevice> out_{};
  SIMPLE_TEXT_OUTPUT_MODE mode_{};
  TextScreen screen_;
};

// The length of `string` up to its terminator; kMaxOutputString when none comes by then.
UINTN BoundedLength(const CHAR16* string);

}  // namespace emulator
