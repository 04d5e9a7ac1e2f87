/*
 * Draws a text grid as pixels on a graphics output. Start opens the output, derives the text modes
 * from its resolution and publishes a TextOutputDevice that is given this object as its renderer.
 * Callbacks that alter the picture end in Refresh, which draws cells through DrawCell and the
 * output's Blt and remembers where it left the cursor underline. gop_ and output_ are set by a
 * successful Start and dropped by Stop, and one object serves one controller at a time.
 */
#include "emulator/devices/graphics_console.h"

#include "emulator/devices/font_8x16.h"

namespace emulator {
namespace {

// The sixteen text colours, indexed by the attribute's colour number.
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kPalette[16] = {
    {0x00, 0x00, 0x00, 0}, {0x98, 0x00, 0x00, 0}, {0x00, 0x98, 0x00, 0}, {0x98, 0x98, 0x00, 0},
    {0x00, 0x00, 0x98, 0}, {0x98, 0x00, 0x98, 0}, {0x00, 0x98, 0x98, 0}, {0x98, 0x98, 0x98, 0},
    {0x30, 0x30, 0x30, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

// 80x25 and 80x50 keep positions 0 and 1 even when they do not fit, so mode numbers stay fixed. At
// 800x600 the result is 80x25 supported, 80x50 unsupported and 100x37 as mode 2. A 640x400 screen
// gets no third mode, as it would repeat 80x25.
std::vector<TextMode> ModesFor(UINT32 width, UINT32 height) {
  UINTN columns = width / kGlyphWidth;
  UINTN rows = height / kGlyphHeight;
  std::vector<TextMode> modes = {{80, 25, columns >= 80 && rows >= 25},
                                 {80, 50, columns >= 80 && rows >= 50}};
  if (columns > 80 || rows > 25) modes.push_back({columns, rows, true});
  return modes;
}

}  // namespace

GraphicsConsole::GraphicsConsole() : EmulatedDriver("GraphicsConsole") {}
// Uninstalling has to happen here, while output_ and this class's overrides still exist; in the
// base destructor both would be gone.
GraphicsConsole::~GraphicsConsole() { Uninstall(); }

// Opens the output only as a probe and closes it at once, so that Start can open it again. An
// error from the open is passed on before the check for a controller already in use.
EFI_STATUS GraphicsConsole::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* gop = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &gop, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Close(controller, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, controller);
  return controller_ == nullptr ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS GraphicsConsole::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* gop = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &gop, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  gop_ = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(gop);
  // The drawing methods read gop_->Mode->Info without a null test, so an output with no mode
  // information must be turned away here.
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = gop_->Mode != nullptr ? gop_->Mode->Info : nullptr;
  auto modes = info != nullptr ? ModesFor(info->HorizontalResolution, info->VerticalResolution)
                               : std::vector<TextMode>{};
  if (modes.empty() || !modes[0].supported) {  // no room for 80x25: no text console on this screen
    CloseDriverOpens(controller);
    gop_ = nullptr;
    return EFI_UNSUPPORTED;
  }
  // gop_ has to be set by now, because the renderer callbacks draw through it.
  output_ = std::make_unique<TextOutputDevice>(std::move(modes), static_cast<TextRenderer&>(*this));
  output_->Begin();
  EFI_HANDLE handle = controller;
  status = emulator::BootServices()->InstallProtocolInterface(&handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
                                                              EFI_NATIVE_INTERFACE, output_->Protocol());
  // Undoes the steps so far; controller_ is still null, so the object can be started again.
  if (EFI_ERROR(status)) {
    output_.reset();
    CloseDriverOpens(controller);
    gop_ = nullptr;
    return status;
  }
  controller_ = controller;
  return EFI_SUCCESS;
}

EFI_STATUS GraphicsConsole::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != controller_) return EFI_SUCCESS;
  // The protocol is withdrawn before anything is released. If that fails, the console stays fully
  // in place and keeps working for whoever still uses it.
  EFI_STATUS status = emulator::BootServices()->UninstallProtocolInterface(
      controller, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, output_->Protocol());
  if (EFI_ERROR(status)) return status;
  CloseDriverOpens(controller);
  output_.reset();
  gop_ = nullptr;
  controller_ = nullptr;
  return EFI_SUCCESS;
}

bool GraphicsConsole::CanShow(CHAR16 ch) const { return HasGlyph(ch); }

void GraphicsConsole::FillScreen(UINT8 background) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL color = kPalette[background & 0x07];
  const auto* info = gop_->Mode->Info;
  gop_->Blt(gop_, &color, EfiBltVideoFill, 0, 0, 0, 0, info->HorizontalResolution, info->VerticalResolution,
            0);
}

// Builds the cell in memory and sends it with one Blt. Attribute 0x1F gives foreground 15 (white)
// on background 1 (blue); the background has only three bits, so it uses the first eight colours.
void GraphicsConsole::DrawCell(TextScreen& screen, UINTN column, UINTN row, bool with_cursor) {
  const TextCell& cell = screen.Cell(column, row);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL foreground = kPalette[cell.attribute & 0x0F];
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL background = kPalette[(cell.attribute >> 4) & 0x07];
  Glyph8x16 glyph = GlyphFor(cell.ch == 0 ? u' ' : cell.ch);
  // The cursor is the bottom two pixel rows in the foreground colour. It changes only this copy of
  // the glyph, so drawing the cell again without it erases the underline.
  if (with_cursor) glyph.rows[kGlyphHeight - 2] = glyph.rows[kGlyphHeight - 1] = 0xFF;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL pixels[kGlyphHeight][kGlyphWidth];
  for (UINTN y = 0; y < kGlyphHeight; ++y)
    for (UINTN x = 0; x < kGlyphWidth; ++x)
      pixels[y][x] = (glyph.rows[y] & (0x80 >> x)) ? foreground : background;
  gop_->Blt(gop_, &pixels[0][0], EfiBltBufferToVideo, 0, 0, origin_x_ + column * kGlyphWidth,
            origin_y_ + row * kGlyphHeight, kGlyphWidth, kGlyphHeight, 0);
}

void GraphicsConsole::Redraw(TextScreen& screen) {
  for (UINTN row = 0; row < screen.Rows(); ++row)
    for (UINTN column = 0; column < screen.Columns(); ++column) DrawCell(screen, column, row, false);
}

// Draws what changed, then moves the cursor underline to where the cursor is now.
void GraphicsConsole::Refresh(TextScreen& screen) {
  // Cells are first drawn without a cursor and the underline is added last, or a changed cell
  // could paint over it.
  TextScreen::Changes changes = screen.TakeChanges();
  if (changes.whole) {
    Redraw(screen);
  } else {
    for (auto [column, row] : changes.cells) DrawCell(screen, column, row, false);
    // The old underline may be in a cell that did not change, so that cell is redrawn too. The
    // bounds are tested because the grid may have shrunk since.
    if (cursor_drawn_ && cursor_column_ < screen.Columns() && cursor_row_ < screen.Rows())
      DrawCell(screen, cursor_column_, cursor_row_, false);
  }
  cursor_drawn_ = false;
  if (cursor_visible_) {
    cursor_column_ = screen.CursorColumn();
    cursor_row_ = screen.CursorRow();
    DrawCell(screen, cursor_column_, cursor_row_, true);
    cursor_drawn_ = true;
  }
}

void GraphicsConsole::ModeSet(TextScreen& screen) {
  const auto* info = gop_->Mode->Info;
  // Centres the grid: 80x25 on 800x600 starts at x = (800 - 640) / 2 = 80 and y = (600 - 400) / 2
  // = 100.
  origin_x_ = (info->HorizontalResolution - screen.Columns() * kGlyphWidth) / 2;
  origin_y_ = (info->VerticalResolution - screen.Rows() * kGlyphHeight) / 2;
  // Fills the margins as well, which no cell covers and which could still show a larger mode's
  // text.
  FillScreen(screen.Cell(0, 0).attribute >> 4);
  cursor_drawn_ = false;
  Refresh(screen);
}

void GraphicsConsole::Cleared(TextScreen& screen, UINTN attribute) {
  FillScreen(static_cast<UINT8>(attribute >> 4));
  // The fill has wiped the underline, so Refresh has none to erase.
  cursor_drawn_ = false;
  Refresh(screen);
}

void GraphicsConsole::Written(TextScreen& screen, std::u16string_view) { Refresh(screen); }
void GraphicsConsole::CursorMoved(TextScreen& screen) { Refresh(screen); }

// When hiding, cursor_drawn_ is still set from the last drawing, so Refresh erases the underline
// and does not draw a new one.
void GraphicsConsole::CursorShown(TextScreen& screen, bool visible) {
  cursor_visible_ = visible;
  Refresh(screen);
}

}  // namespace emulator
