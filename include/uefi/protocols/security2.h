// EFI_SECURITY2_ARCH_PROTOCOL (PI specification): the platform's policy on
// whether a file, given as its bytes, may be used.
#pragma once

#include "uefi/base_types.h"
#include "uefi/device_path.h"

inline constexpr EFI_GUID EFI_SECURITY2_ARCH_PROTOCOL_GUID = {
    0x94AB2F58, 0x1438, 0x4EF1, {0x91, 0x52, 0x18, 0x94, 0x1A, 0x3A, 0x0E, 0x68}};

struct EFI_SECURITY2_ARCH_PROTOCOL;

// EFI_SUCCESS when the platform allows the file; EFI_ACCESS_DENIED or
// EFI_SECURITY_VIOLATION when it does not.
typedef EFI_STATUS(EFIAPI* EFI_SECURITY2_FILE_AUTHENTICATION)(const EFI_SECURITY2_ARCH_PROTOCOL* This,
                                                              const EFI_DEVICE_PATH_PROTOCOL* File, VOID* FileBuffer,
                                                              UINTN FileSize, BOOLEAN BootPolicy);

struct EFI_SECURITY2_ARCH_PROTOCOL {
  EFI_SECURITY2_FILE_AUTHENTICATION FileAuthentication;
};
