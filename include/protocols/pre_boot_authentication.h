// PBA_PROTOCOL: the platform's pre-boot authentication (a login before the
// operating system starts), and "PbaStatusVar", in which the authentication
// platform says whether it is armed. Members the boot manager does not call
// are opaque slots.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID PBA_PROTOCOL_GUID = {
    0x74EF2296, 0xFCE1, 0x4114, {0xA9, 0x9B, 0x3D, 0xFF, 0x5F, 0xCB, 0x8E, 0x25}};

// Vendor GUID of "PbaStatusVar"; byte 11 of its value is non-zero while
// authentication is armed.
inline constexpr EFI_GUID PBA_STATUS_VARIABLE_GUID = {
    0x0EC1A7F5, 0x4904, 0x40A0, {0x8E, 0xAB, 0x4B, 0xCC, 0x46, 0x66, 0xDA, 0x45}};
inline constexpr CHAR16 PBA_STATUS_VARIABLE_NAME[] = u"PbaStatusVar";
constexpr UINTN kPbaStatusArmedOffset = 11;

struct PBA_PROTOCOL;

// Asks the user to authenticate; an error status means the user did not.
// Out: 8 bytes that belong to the provider.
typedef EFI_STATUS(EFIAPI* PBA_AUTHENTICATE)(PBA_PROTOCOL* This, UINT64* Out);

struct PBA_PROTOCOL {
  VOID* Reserved[4];
  PBA_AUTHENTICATE Authenticate;
};
