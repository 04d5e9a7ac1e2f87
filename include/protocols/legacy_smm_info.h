// The platform's SMM information protocol, which tells the legacy BIOS
// which SMM functions the board implements and on which port.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID LEGACY_SMM_INFO_PROTOCOL_GUID = {
    0xFF052503, 0x1AF9, 0x4AEB, {0x83, 0xC4, 0xC2, 0xD4, 0xCE, 0xB1, 0x0C, 0xA3}};

// Called without a This pointer: success and the function's data byte (in
// the low byte of *Data) when the board implements `Function`.
typedef EFI_STATUS(EFIAPI* LEGACY_SMM_INFO_GET_FUNCTION)(EFI_GUID* Function, UINT64* Data);

struct LEGACY_SMM_INFO_PROTOCOL {
  VOID* Reserved;                            // member 1, not called
  LEGACY_SMM_INFO_GET_FUNCTION GetFunction;  // member 2
  UINT8 SmmPort;                             // byte 16 of the interface
};
static_assert(__builtin_offsetof(LEGACY_SMM_INFO_PROTOCOL, SmmPort) == 16);
