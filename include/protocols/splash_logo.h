// SPLASH_LOGO_PROTOCOL: a provider of a splash picture. The boot manager
// shows every provider's picture in ascending Priority.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID SPLASH_LOGO_PROTOCOL_GUID = {
    0xBDDD18D7, 0xE4E5, 0x40C2, {0xBD, 0xF4, 0xE6, 0x25, 0xF3, 0x3F, 0xE1, 0xED}};

struct SPLASH_LOGO_PROTOCOL;

// Draws the provider's picture on the graphics output.
typedef EFI_STATUS(EFIAPI* SPLASH_LOGO_SHOW)(SPLASH_LOGO_PROTOCOL* This);

struct SPLASH_LOGO_PROTOCOL {
  UINT32 Revision;
  UINT32 Priority;  // lower values are shown first
  SPLASH_LOGO_SHOW Show;
};
static_assert(sizeof(SPLASH_LOGO_PROTOCOL) == 16);
