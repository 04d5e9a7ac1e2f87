// The built-in font of the graphics text console: 8x16 pixel cells, drawn
// from 5x7 dot patterns of our own for printable ASCII; every other
// character is shown as a framed block.
#pragma once

#include "uefi/base_types.h"

namespace emulator {

constexpr UINTN kGlyphWidth = 8;
constexpr UINTN kGlyphHeight = 16;

// One row per byte from the top; bit 7 is the leftmost pixel.
struct Glyph8x16 {
  UINT8 rows[kGlyphHeight];
};

bool HasGlyph(CHAR16 ch);
Glyph8x16 GlyphFor(CHAR16 ch);

}  // namespace emulator
