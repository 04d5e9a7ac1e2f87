// The platform's diagnostic services: the diagnostic splash screen
// (protocols/diagnostic_splash.h), the diagnostic summary screen and the
// diagnostics runner. Other drivers of the platform provide them; the boot
// manager only decides when to call them. Members the boot manager does not
// call are opaque slots.
#pragma once

#include "protocols/diagnostic_splash.h"
#include "uefi/base_types.h"

inline constexpr EFI_GUID DIAGNOSTIC_SUMMARY_PROTOCOL_GUID = {
    0xDA2BC046, 0x3E65, 0x4A3D, {0x80, 0x4A, 0xDF, 0xF9, 0xA3, 0xA0, 0x74, 0x90}};
inline constexpr EFI_GUID DIAGNOSTICS_PROTOCOL_GUID = {
    0x309DE7F1, 0x7F5E, 0x4ACE, {0xB4, 0x9C, 0x53, 0x1B, 0xE5, 0xAA, 0x95, 0xEF}};

struct DIAGNOSTIC_SUMMARY_PROTOCOL;
struct DIAGNOSTICS_PROTOCOL;

typedef EFI_STATUS(EFIAPI* DIAGNOSTIC_SUMMARY_DISPLAY)(DIAGNOSTIC_SUMMARY_PROTOCOL* This);

struct DIAGNOSTIC_SUMMARY_PROTOCOL {
  VOID* Reserved1;
  VOID* Reserved2;
  DIAGNOSTIC_SUMMARY_DISPLAY Display;
};

// Out: 8 bytes that belong to the provider. Start answers EFI_NO_MEDIA when
// there is nothing to run; Step answers EFI_NOT_FOUND (or an error) after the
// last step.
typedef EFI_STATUS(EFIAPI* DIAGNOSTICS_START)(DIAGNOSTICS_PROTOCOL* This, UINTN Flags, UINT64* Out);
typedef EFI_STATUS(EFIAPI* DIAGNOSTICS_STEP)(DIAGNOSTICS_PROTOCOL* This, UINT64* Current, UINT64* Total, UINT64* Out,
                                             BOOLEAN Interactive);
typedef EFI_STATUS(EFIAPI* DIAGNOSTICS_FINISH)(DIAGNOSTICS_PROTOCOL* This);

struct DIAGNOSTICS_PROTOCOL {
  DIAGNOSTICS_START Start;
  DIAGNOSTICS_STEP Step;
  DIAGNOSTICS_FINISH Finish;
};
