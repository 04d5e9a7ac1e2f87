// IMAGE_PACKAGE_DISPLAY_PROTOCOL: a platform service that registers image
// packages with the HII database and draws their images on the screen.
//
// Besides the UEFI image blocks it knows one block type of its own,
// IMAGE_PACKAGE_DISPLAY_BLOCK_BGR24: u8 type 0x16, u16 width, u16 height,
// then width x height pixels of 3 bytes (blue, green, red), row by row from
// the top. Packages are handed over prefixed by a u32 holding the package's
// length plus 4.
#pragma once

#include "uefi/base_types.h"
#include "uefi/hii.h"

inline constexpr EFI_GUID IMAGE_PACKAGE_DISPLAY_PROTOCOL_GUID = {
    0x96CE4C12, 0x55E4, 0x4A1C, {0xBB, 0xF3, 0x73, 0xA5, 0x05, 0x5F, 0xB3, 0x64}};

constexpr UINT8 IMAGE_PACKAGE_DISPLAY_BLOCK_BGR24 = 0x16;

struct IMAGE_PACKAGE_DISPLAY_PROTOCOL;

typedef EFI_STATUS(EFIAPI* IMAGE_PACKAGE_DISPLAY_GET_SIZE)(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This,
                                                           EFI_HII_HANDLE Handle, UINT16 ImageId, UINTN* Width,
                                                           UINTN* Height);
// Registers the length-prefixed package; *Handle receives its HII handle.
typedef EFI_STATUS(EFIAPI* IMAGE_PACKAGE_DISPLAY_REGISTER)(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This,
                                                           const VOID* Package, EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* IMAGE_PACKAGE_DISPLAY_REMOVE)(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This,
                                                         EFI_HII_HANDLE Handle);
// Draws the image at (X, Y); Mode belongs to the protocol.
typedef EFI_STATUS(EFIAPI* IMAGE_PACKAGE_DISPLAY_DRAW)(IMAGE_PACKAGE_DISPLAY_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                       UINT16 ImageId, UINTN Mode, UINTN X, UINTN Y);

struct IMAGE_PACKAGE_DISPLAY_PROTOCOL {
  IMAGE_PACKAGE_DISPLAY_GET_SIZE GetImageSize;
  IMAGE_PACKAGE_DISPLAY_REGISTER RegisterPackage;
  IMAGE_PACKAGE_DISPLAY_REMOVE RemovePackage;
  IMAGE_PACKAGE_DISPLAY_DRAW DrawImage;
};
