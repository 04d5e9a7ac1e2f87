// The configuration variables the platform's setup program stores and the
// platform data driver reads: "Setup" and the smaller per-component setup
// variables. Only the bytes the drivers use have a meaning here.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID SETUP_VARIABLE_GUID = {
    0x4DFBBAAB, 0x1392, 0x4FDE, {0xAB, 0xB8, 0xC4, 0x1C, 0xC5, 0xAD, 0x7D, 0x5D}};
inline constexpr CHAR16 SETUP_VARIABLE_NAME[] = u"Setup";
constexpr UINTN SETUP_VARIABLE_SIZE = 261;

inline constexpr EFI_GUID SA_PPI_SETUP_VARIABLE_GUID = {
    0x7DA81437, 0x866B, 0x4143, {0x8E, 0x08, 0xA2, 0x5C, 0x6E, 0xF0, 0xFA, 0x5B}};
inline constexpr CHAR16 SA_PPI_SETUP_VARIABLE_NAME[] = u"SaPpiSetupVar";
constexpr UINTN SA_PPI_SETUP_VARIABLE_SIZE = 183;

inline constexpr EFI_GUID PCH_PROTOCOL_SETUP_VARIABLE_GUID = {
    0x04BD8413, 0x15F9, 0x43F3, {0x96, 0x75, 0x46, 0x18, 0xE0, 0x32, 0x40, 0xE3}};
inline constexpr CHAR16 PCH_PROTOCOL_SETUP_VARIABLE_NAME[] = u"PchProtocolSetupVar";
constexpr UINTN PCH_PROTOCOL_SETUP_VARIABLE_SIZE = 548;

inline constexpr EFI_GUID DPTF_PROTOCOL_SETUP_VARIABLE_GUID = {
    0x1054354B, 0xB543, 0x4DFE, {0x55, 0x8B, 0xA7, 0xAD, 0x63, 0x51, 0xC9, 0xD8}};
inline constexpr CHAR16 DPTF_PROTOCOL_SETUP_VARIABLE_NAME[] = u"DptfProtocolSetupVar";
constexpr UINTN DPTF_PROTOCOL_SETUP_VARIABLE_SIZE = 11;

inline constexpr EFI_GUID PCH_PPI_SETUP_VARIABLE_GUID = {
    0xE274D08E, 0x69B6, 0x4497, {0xA4, 0xEB, 0xD3, 0x9C, 0x4B, 0x2F, 0x9F, 0xCB}};
inline constexpr CHAR16 PCH_PPI_SETUP_VARIABLE_NAME[] = u"PchPpiSetupVar";
constexpr UINTN PCH_PPI_SETUP_VARIABLE_SIZE = 75;

// The platform's boot settings ("System", 69 bytes), read here for one byte.
inline constexpr EFI_GUID PLATFORM_SYSTEM_VARIABLE_GUID = {
    0xE947FCF9, 0xDD01, 0x4965, {0xB8, 0x08, 0x32, 0xA7, 0xB6, 0x81, 0x56, 0x57}};
inline constexpr CHAR16 PLATFORM_SYSTEM_VARIABLE_NAME[] = u"System";
constexpr UINTN PLATFORM_SYSTEM_VARIABLE_SIZE = 69;
