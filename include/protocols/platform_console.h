// PLATFORM_CONSOLE_PROTOCOL: a platform driver told just before the boot
// manager connects each console variable, so that it can prepare the devices
// of that console. Several handles may carry it; the results are not used.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID PLATFORM_CONSOLE_PROTOCOL_GUID = {
    0x4A2D779A, 0x4FC3, 0x4DBB, {0x9E, 0x81, 0xB1, 0xCB, 0xFE, 0x39, 0xDD, 0x36}};

typedef EFI_STATUS(EFIAPI* PLATFORM_CONSOLE_BEFORE_CONNECT)();

struct PLATFORM_CONSOLE_PROTOCOL {
  UINT64 Revision;
  PLATFORM_CONSOLE_BEFORE_CONNECT BeforeConOut;
  PLATFORM_CONSOLE_BEFORE_CONNECT BeforeConIn;
  PLATFORM_CONSOLE_BEFORE_CONNECT BeforeErrOut;
};
static_assert(sizeof(PLATFORM_CONSOLE_PROTOCOL) == 32);
