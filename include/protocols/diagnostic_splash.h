// DIAGNOSTIC_SPLASH_PROTOCOL: the platform's diagnostic splash screen, shown
// instead of the logo when the diagnostic splash mode is selected.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID DIAGNOSTIC_SPLASH_PROTOCOL_GUID = {
    0xFEF58C89, 0xF74B, 0x4AA8, {0xA9, 0xA5, 0x03, 0xB5, 0xAB, 0x82, 0x23, 0x2D}};

struct DIAGNOSTIC_SPLASH_PROTOCOL;

typedef EFI_STATUS(EFIAPI* DIAGNOSTIC_SPLASH_SHOW)(DIAGNOSTIC_SPLASH_PROTOCOL* This, UINTN Reserved);
typedef EFI_STATUS(EFIAPI* DIAGNOSTIC_SPLASH_HIDE)(DIAGNOSTIC_SPLASH_PROTOCOL* This);

struct DIAGNOSTIC_SPLASH_PROTOCOL {
  DIAGNOSTIC_SPLASH_SHOW Show;
  DIAGNOSTIC_SPLASH_HIDE Hide;
};
