// The two hotkey prompt images, drawn into pool when they are published:
// dark text in a 5 x 7 dot font on a light grey ground.
//
//   image 1, 175 x 14: "Press DEL: System Utilities"
//   image 2,  84 x 14: "Please wait..."
//
// Each is one IMAGE_PACKAGE_DISPLAY_BLOCK_BGR24 block of the image package.
// Only the font and the texts are kept in the driver; the 10 KB of pixels
// exist only while the package is handed over.
#include "hotkeys/hotkey_packages.h"
#include "hotkeys/package_writer.h"
#include "lib/pool_memory.h"
#include "protocols/image_package_display.h"
#include "uefi/protocols/hii_image.h"

namespace bootmanager {
namespace {

constexpr UINT8 kGround = 192;  // red, green and blue of the ground
constexpr UINT8 kInk = 32;      // red, green and blue of the text
constexpr UINTN kGlyphWidth = 5;
constexpr UINTN kGlyphHeight = 7;
constexpr UINTN kAdvance = kGlyphWidth + 1;
constexpr UINTN kTextTop = 3;
constexpr UINTN kPixelSize = 3;        // blue, green, red
constexpr UINTN kBlockHeaderSize = 5;  // type, u16 width, u16 height

struct Glyph {
  char Character;
  UINT8 Rows[kGlyphHeight];  // bit 4 is the leftmost dot
};

constexpr Glyph kFont[] = {
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'a', {0b00000, 0b00000, 0b01110, 0b00001, 0b01111, 0b10001, 0b01111}},
    {'e', {0b00000, 0b00000, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110}},
    {'i', {0b00100, 0b00000, 0b01100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'l', {0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'m', {0b00000, 0b00000, 0b11010, 0b10101, 0b10101, 0b10001, 0b10001}},
    {'r', {0b00000, 0b00000, 0b10110, 0b11001, 0b10000, 0b10000, 0b10000}},
    {'s', {0b00000, 0b00000, 0b01111, 0b10000, 0b01110, 0b00001, 0b11110}},
    {'t', {0b01000, 0b01000, 0b11100, 0b01000, 0b01000, 0b01001, 0b00110}},
    {'w', {0b00000, 0b00000, 0b10001, 0b10001, 0b10101, 0b10101, 0b01010}},
    {'y', {0b00000, 0b00000, 0b10001, 0b10001, 0b01111, 0b00001, 0b01110}},
    {':', {0b00000, 0b01100, 0b01100, 0b00000, 0b01100, 0b01100, 0b00000}},
    {'.', {0b00000, 0b00000, 0b00000, 0b00000, 0b00000, 0b01100, 0b01100}},
};

struct PromptImage {
  const char* Text;
  UINT16 Width;
  UINT16 Height;
};

constexpr PromptImage kImages[] = {
    {"Press DEL: System Utilities", 175, 14},
    {"Please wait...", 84, 14},
};

constexpr UINTN TextLength(const char* text) {
  UINTN length = 0;
  while (text[length] != 0) ++length;
  return length;
}

constexpr UINTN PixelBytes(const PromptImage& image) {
  return kPixelSize * static_cast<UINTN>(image.Width) * image.Height;
}

// The text is centred across the image; the drawing relies on it fitting.
constexpr bool TextsFit() {
  for (const PromptImage& image : kImages) {
    if (TextLength(image.Text) * kAdvance > image.Width || kTextTop + kGlyphHeight > image.Height)
      return false;
  }
  return true;
}
static_assert(TextsFit());

constexpr UINTN ImagePackageSize() {
  UINTN size = kPackageBodyOffset + sizeof(EFI_HII_IMAGE_PACKAGE_HDR) - sizeof(EFI_HII_PACKAGE_HEADER);
  for (const PromptImage& image : kImages) size += kBlockHeaderSize + PixelBytes(image);
  return size + 1;  // the end block
}
constexpr UINTN kImagePackageSize = ImagePackageSize();

// A character without a glyph (the space) draws nothing.
bool Dot(char character, UINTN x, UINTN y) {
  for (const Glyph& glyph : kFont) {
    if (glyph.Character == character) return (glyph.Rows[y] >> (kGlyphWidth - 1 - x) & 1) != 0;
  }
  return false;
}

// Whether pixel (x, y) of the image is ink; the text is centred across.
bool Ink(const PromptImage& image, UINTN length, UINTN x, UINTN y) {
  const UINTN left = (image.Width - length * kAdvance) / 2;
  if (x < left || y < kTextTop || y >= kTextTop + kGlyphHeight) return false;
  const UINTN column = (x - left) % kAdvance;
  const UINTN index = (x - left) / kAdvance;
  if (index >= length || column >= kGlyphWidth) return false;
  return Dot(image.Text[index], column, y - kTextTop);
}

}  // namespace

VOID* BuildHotkeyImagePackage() {
  auto* package = static_cast<UINT8*>(AllocateBootPool(kImagePackageSize));
  if (package == nullptr) return nullptr;
  PackageWriter out{package + kPackageBodyOffset};
  out.U32(sizeof(EFI_HII_IMAGE_PACKAGE_HDR));  // ImageInfoOffset
  out.U32(0);                                  // PaletteInfoOffset: no palette
  for (const PromptImage& image : kImages) {
    out.U8(IMAGE_PACKAGE_DISPLAY_BLOCK_BGR24);
    out.U16(image.Width);
    out.U16(image.Height);
    const UINTN length = TextLength(image.Text);
    for (UINTN y = 0; y < image.Height; ++y) {
      for (UINTN x = 0; x < image.Width; ++x) {
        const UINT8 level = Ink(image, length, x, y) ? kInk : kGround;
        for (UINTN i = 0; i < kPixelSize; ++i) out.U8(level);
      }
    }
  }
  out.U8(EFI_HII_IIBT_END);
  FinishPackage(package, out.At, EFI_HII_PACKAGE_IMAGES);
  return package;
}

}  // namespace bootmanager
