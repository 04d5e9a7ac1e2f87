/*
 * Serves the text output protocol by keeping three things in step: the TextScreen grid, the
 * SIMPLE_TEXT_OUTPUT_MODE record that callers read through the protocol, and the renderer that
 * draws the result. The static entry points check their arguments, recover the device from the
 * protocol pointer, change the screen, copy the cursor back into the mode record and then tell the
 * renderer. The constructor only wires the tables; Begin selects mode 0 and brings the renderer to
 * the starting state, and Reset runs it again.
 */
#include "emulator/devices/text_output_device.h"

namespace emulator {

UINTN BoundedLength(const CHAR16* string) {
  // The bound is tested before the character is read, so nothing at or past index kMaxOutputString
  // is touched. A result equal to the bound means no terminator was found; the longest accepted
  // string has 1048575 characters.
  UINTN length = 0;
  while (length < kMaxOutputString && string[length] != 0) ++length;
  return length;
}

// The renderer is held by reference, so it must outlive the device. Nothing is drawn here.
TextOutputDevice::TextOutputDevice(std::vector<TextMode> modes, TextRenderer& renderer)
    : modes_(std::move(modes)), renderer_(renderer) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL& p = out_.protocol;
  p.Reset = Reset;
  p.OutputString = OutputString;
  p.TestString = TestString;
  p.QueryMode = QueryMode;
  p.SetMode = SetMode;
  p.SetAttribute = SetAttribute;
  p.ClearScreen = ClearScreen;
  p.SetCursorPosition = SetCursorPosition;
  p.EnableCursor = EnableCursor;
  // The protocol points into this very object, so the device has to stay at one address while
  // callers hold the protocol.
  p.Mode = &mode_;
  out_.owner = this;
  // Counts modes_, not the parameter, which has been moved from by now. Unsupported modes are
  // counted too, since mode numbers are indexes into this list.
  mode_.MaxMode = static_cast<INT32>(modes_.size());
  // No mode is selected until SetModeNumber succeeds.
  mode_.Mode = -1;
}

void TextOutputDevice::Begin() {
  // The attribute has to be in place before SetModeNumber, which fills the blank grid with it.
  mode_.Attribute = static_cast<INT32>(EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  renderer_.AttributeSet(static_cast<UINTN>(mode_.Attribute));
  SetModeNumber(0);
  mode_.CursorVisible = true;
  renderer_.CursorShown(screen_, true);
}

// Callers see the cursor only through mode_, so this must follow every screen operation that can
// move it, and come before the renderer is told.
void TextOutputDevice::SyncCursor() {
  mode_.CursorColumn = static_cast<INT32>(screen_.CursorColumn());
  mode_.CursorRow = static_cast<INT32>(screen_.CursorRow());
}

EFI_STATUS TextOutputDevice::SetModeNumber(UINTN mode) {
  // A refused mode returns before anything changes, leaving the current mode, screen and cursor as
  // they were.
  if (mode >= modes_.size() || !modes_[mode].supported) return EFI_UNSUPPORTED;
  mode_.Mode = static_cast<INT32>(mode);
  screen_.Resize(modes_[mode].columns, modes_[mode].rows, static_cast<UINT8>(mode_.Attribute));
  SyncCursor();
  renderer_.ModeSet(screen_);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  OwnerOf<TextOutputDevice>(This)->Begin();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                                 const CHAR16* string) noexcept {
  if (This == nullptr || string == nullptr) return EFI_INVALID_PARAMETER;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  UINTN length = BoundedLength(string);
  // An unterminated string is rejected whole, before any of it reaches the screen.
  if (length == kMaxOutputString) return EFI_INVALID_PARAMETER;
  std::u16string_view text(string, length);
  bool unknown = false;
  // Characters below 0x20 are not checked for a glyph. An undrawable one only turns the result
  // into a warning: the full text is still written.
  for (CHAR16 ch : text)
    if (ch >= 0x20 && !device->renderer_.CanShow(ch)) unknown = true;
  device->screen_.Write(text, static_cast<UINT8>(device->mode_.Attribute));
  device->SyncCursor();
  device->renderer_.Written(device->screen_, text);
  return unknown ? EFI_WARN_UNKNOWN_GLYPH : EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                               const CHAR16* string) noexcept {
  if (This == nullptr || string == nullptr) return EFI_INVALID_PARAMETER;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  UINTN length = BoundedLength(string);
  if (length == kMaxOutputString) return EFI_INVALID_PARAMETER;
  for (UINTN i = 0; i < length; ++i) {
    CHAR16 ch = string[i];
    // Only these three skip the glyph check; other control characters, such as a tab, are put to
    // CanShow like printable ones.
    bool control = ch == CHAR_CARRIAGE_RETURN || ch == CHAR_LINEFEED || ch == CHAR_BACKSPACE;
    if (!control && !device->renderer_.CanShow(ch)) return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode,
                                              UINTN* columns, UINTN* rows) noexcept {
  if (This == nullptr || columns == nullptr || rows == nullptr) return EFI_INVALID_PARAMETER;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  // The outputs are left untouched when the mode is refused.
  if (mode >= device->modes_.size() || !device->modes_[mode].supported) return EFI_UNSUPPORTED;
  *columns = device->modes_[mode].columns;
  *rows = device->modes_[mode].rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<TextOutputDevice>(This)->SetModeNumber(mode);
}

EFI_STATUS EFIAPI TextOutputDevice::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                                 UINTN attribute) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // Foreground takes bits 0 to 3 and background bits 4 to 6, so 0x1F (white on blue) passes while
  // 0x80 is refused.
  if ((attribute & ~UINTN{0x7F}) != 0) return EFI_UNSUPPORTED;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  // Affects later writes and clears only; cells already on the grid keep the attribute they were
  // written with.
  device->mode_.Attribute = static_cast<INT32>(attribute);
  device->renderer_.AttributeSet(attribute);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  device->screen_.Clear(static_cast<UINT8>(device->mode_.Attribute));
  device->SyncCursor();
  device->renderer_.Cleared(device->screen_, static_cast<UINTN>(device->mode_.Attribute));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN column,
                                                      UINTN row) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  // TextScreen::SetCursor ignores a position outside the grid without saying so, hence the check
  // here. On 80x25, column 79 of row 24 is the last one accepted.
  if (column >= device->screen_.Columns() || row >= device->screen_.Rows()) return EFI_UNSUPPORTED;
  device->screen_.SetCursor(column, row);
  device->SyncCursor();
  device->renderer_.CursorMoved(device->screen_);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutputDevice::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                                 BOOLEAN visible) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  TextOutputDevice* device = OwnerOf<TextOutputDevice>(This);
  device->mode_.CursorVisible = visible;
  device->renderer_.CursorShown(device->screen_, visible);
  return EFI_SUCCESS;
}

}  // namespace emulator
