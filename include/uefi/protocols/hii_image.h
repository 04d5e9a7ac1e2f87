// EFI_HII_IMAGE_PROTOCOL and the image package header.
#pragma once

#include "uefi/base_types.h"
#include "uefi/hii.h"

// Defines the interface for storing, fetching and drawing images kept in HII package lists, and
// the header that begins an image package. An image is named by the pair of package list handle
// and image id. DrawImage takes pixels the caller already has, while DrawImageId looks them up by
// that pair.
inline constexpr EFI_GUID EFI_HII_IMAGE_PROTOCOL_GUID = {
    0x31A6406A, 0x6BDF, 0x4E46, {0xB2, 0xA2, 0xEB, 0xAA, 0x89, 0xC4, 0x09, 0x20}};

typedef UINT16 EFI_IMAGE_ID;
typedef UINT32 EFI_HII_DRAW_FLAGS;

// Forward declarations are enough because only pointers to these types are used here.
struct EFI_GRAPHICS_OUTPUT_BLT_PIXEL;
struct EFI_GRAPHICS_OUTPUT_PROTOCOL;

constexpr UINT32 EFI_IMAGE_TRANSPARENT = 0x00000001;

struct EFI_IMAGE_INPUT {
  UINT32 Flags;
  UINT16 Width;
  UINT16 Height;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bitmap;  // Width x Height pixels, row by row from the top
};

struct EFI_IMAGE_OUTPUT {
  UINT16 Width;
  UINT16 Height;
  // Nothing in the struct tells which pointer is valid; the draw flags decide between a bitmap and
  // direct drawing to the screen.
  union {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bitmap;
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Screen;
  } Image;
};

struct EFI_HII_IMAGE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_IMAGE)(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                              EFI_IMAGE_ID* ImageId, const EFI_IMAGE_INPUT* Image);
// Image->Bitmap is pool memory the caller frees.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_IMAGE)(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                              EFI_IMAGE_ID ImageId, EFI_IMAGE_INPUT* Image);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_IMAGE)(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                              EFI_IMAGE_ID ImageId, const EFI_IMAGE_INPUT* Image);
// Blt is a pointer to a pointer: if *Blt is null on entry, the call allocates the output and the
// caller frees it.
typedef EFI_STATUS(EFIAPI* EFI_HII_DRAW_IMAGE)(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_DRAW_FLAGS Flags,
                                               const EFI_IMAGE_INPUT* Image, EFI_IMAGE_OUTPUT** Blt, UINTN BltX,
                                               UINTN BltY);
typedef EFI_STATUS(EFIAPI* EFI_HII_DRAW_IMAGE_ID)(const EFI_HII_IMAGE_PROTOCOL* This, EFI_HII_DRAW_FLAGS Flags,
                                                  EFI_HII_HANDLE PackageList, EFI_IMAGE_ID ImageId,
                                                  EFI_IMAGE_OUTPUT** Blt, UINTN BltX, UINTN BltY);

struct EFI_HII_IMAGE_PROTOCOL {
  EFI_HII_NEW_IMAGE NewImage;
  EFI_HII_GET_IMAGE GetImage;
  EFI_HII_SET_IMAGE SetImage;
  EFI_HII_DRAW_IMAGE DrawImage;
  EFI_HII_DRAW_IMAGE_ID DrawImageId;
};

#pragma pack(push, 1)
// Image blocks follow at ImageInfoOffset; PaletteInfoOffset 0 means no palette.
struct EFI_HII_IMAGE_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // Both offsets count bytes from the start of this package header.
  UINT32 ImageInfoOffset;
  UINT32 PaletteInfoOffset;
};
#pragma pack(pop)
// Three packed 4-byte parts: 4 + 4 + 4 = 12.
static_assert(sizeof(EFI_HII_IMAGE_PACKAGE_HDR) == 12);

// Block type that ends the list of image blocks.
constexpr UINT8 EFI_HII_IIBT_END = 0x00;
