// ERROR_LOG_SCREEN_PROTOCOL: a platform driver's screen of logged errors,
// shown before a boot image or application starts. A table of pointer-sized
// members counted from 1; the boot manager calls member 2.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID ERROR_LOG_SCREEN_PROTOCOL_GUID = {
    0xEE6E570A, 0xE33F, 0x4D56, {0x8E, 0xC0, 0xE5, 0xBD, 0xCE, 0x08, 0x1C, 0xF6}};

struct ERROR_LOG_SCREEN_PROTOCOL;

typedef EFI_STATUS(EFIAPI* ERROR_LOG_SCREEN_SHOW)(ERROR_LOG_SCREEN_PROTOCOL* This);

struct ERROR_LOG_SCREEN_PROTOCOL {
  VOID* Reserved;                             // member 1, the platform's
  ERROR_LOG_SCREEN_SHOW ShowErrLogMsgScreen;  // member 2
};
