// The platform's boot settings as its setup program stores them ("System")
// and the console-redirection settings ("UCR").
#pragma once

#include "uefi/base_types.h"

// "System": exactly 69 bytes. Only the named bytes have a meaning to the
// drivers; the others are carried unchanged.
inline constexpr EFI_GUID SYSTEM_CONFIGURATION_GUID = {
    0xE947FCF9, 0xDD01, 0x4965, {0xB8, 0x08, 0x32, 0xA7, 0xB6, 0x81, 0x56, 0x57}};
inline constexpr CHAR16 SYSTEM_CONFIGURATION_VARIABLE_NAME[] = u"System";

struct SYSTEM_CONFIGURATION {
  UINT8 DiagnosticSplash;   // 0x00: value 1 selects the diagnostic splash mode
  UINT8 DiagnosticSummary;  // 0x01
  UINT8 LegacyBootEnabled;  // 0x02
  UINT8 UefiBootEnabled;    // 0x03
  UINT8 LegacyFirst;        // 0x04
  UINT8 FastBoot;           // 0x05
  UINT8 Reserved06[2];
  UINT8 ShadowOptionRoms;  // 0x08
  UINT8 Reserved09[0x1C - 0x09];
  UINT8 DisableLegacyBoot;  // 0x1C: value 1 turns legacy boot off whatever LegacyBootEnabled says
  UINT8 Reserved1D;
  UINT8 HotkeysOnS4Resume;  // 0x1E
  UINT8 Reserved1F[0x27 - 0x1F];
  UINT8 NetworkStack;  // 0x27
  UINT8 NetworkIpv4;   // 0x28
  UINT8 NetworkIpv6;   // 0x29
  UINT8 Reserved2A[0x45 - 0x2A];
};
static_assert(sizeof(SYSTEM_CONFIGURATION) == 69);
static_assert(offsetof(SYSTEM_CONFIGURATION, ShadowOptionRoms) == 0x08);
static_assert(offsetof(SYSTEM_CONFIGURATION, DisableLegacyBoot) == 0x1C);
static_assert(offsetof(SYSTEM_CONFIGURATION, HotkeysOnS4Resume) == 0x1E);
static_assert(offsetof(SYSTEM_CONFIGURATION, NetworkStack) == 0x27);
static_assert(offsetof(SYSTEM_CONFIGURATION, NetworkIpv6) == 0x29);

// "UCR": 24 bytes; a non-zero first UINT32 suppresses the splash screen and
// the hotkey image.
inline constexpr EFI_GUID UCR_CONFIGURATION_GUID = {
    0x14A22A97, 0x8424, 0x489E, {0x9E, 0xAD, 0xDC, 0x09, 0x25, 0x56, 0x58, 0xB5}};
inline constexpr CHAR16 UCR_CONFIGURATION_VARIABLE_NAME[] = u"UCR";

struct UCR_CONFIGURATION {
  UINT32 SuppressSplash;
  UINT8 Reserved[20];
};
static_assert(sizeof(UCR_CONFIGURATION) == 24);
