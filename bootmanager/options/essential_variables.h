// The Boot####, Key#### and Driver#### variables collected once at the start
// of the BDS phase, from which the load options and hotkeys are built.
//
// A full walk of the variable store finds them and saves their numbers in
// "BmEssentialVariableNames"; on a resume from hibernation the list is
// rebuilt from those numbers by direct reads instead.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// BOOT_MANAGER_VARIABLE_GUID: the vendor of the boot manager's own variables.
inline constexpr EFI_GUID BOOT_MANAGER_VARIABLE_GUID = {
    0x0B7646A4, 0x6B44, 0x4332, {0x85, 0x88, 0xC8, 0x99, 0x81, 0x17, 0xF2, 0xEF}};

constexpr UINT8 kEssentialBoot = 0;
constexpr UINT8 kEssentialKey = 1;
constexpr UINT8 kEssentialDriver = 2;

struct EssentialVariableRecord {
  UINT8 Kind;  // kEssentialBoot, kEssentialKey or kEssentialDriver
  UINT64 DataSize;
  UINT16 Number;
  VOID* Data;    // the value (owned)
  CHAR16* Name;  // the variable's name (owned)
  EssentialVariableRecord* Next;
};

// Collects the variables into the essential-variable list: from
// "BmEssentialVariableNames" on an S4 resume, else (or when that fails) by a
// full walk that saves the names at its end. EFI_OUT_OF_RESOURCES ends the
// walk without saving the names; otherwise the status that ended the walk.
EFI_STATUS DiscoverBmEssentialVariable();
// True when the last discovery's list holds every option variable of the
// store: its walk reached the end of the store, or the saved names all
// loaded. A walk cut short (pool exhausted, a read failing) leaves it false.
bool EssentialVariableListComplete();
// The first record; the list keeps ownership. Always EFI_SUCCESS.
EFI_STATUS GetEssentialVariableList(EssentialVariableRecord** head);
// Frees every record of the list. Always EFI_SUCCESS.
EFI_STATUS FreeEssentialVariableList();

// The next variable of the EFI global GUID after `previous` (null for the
// first), with its value read in full: the name (a pool buffer) and its size,
// the attributes, the value's size and the value. EFI_NOT_FOUND at the end of
// the store; any failure ends the walk.
EFI_STATUS NextGlobalVariable(const CHAR16* previous, UINTN* nameSize, CHAR16** name, UINT32* attributes,
                              UINTN* dataSize, VOID** data);
// True when `name` is `prefix` followed by exactly four hexadecimal digits
// (either case); *number (when given) receives their value.
bool MatchOptionVariableName(const CHAR16* prefix, const CHAR16* name, UINT16* number);

// Rebuilds the list from "BmEssentialVariableNames"; the first failure ends
// the load with its status (a value whose counts run past its size gives
// EFI_INVALID_PARAMETER).
EFI_STATUS LoadEssentialVariableNames();
// Saves the numbers of the list in "BmEssentialVariableNames", or deletes it
// for an empty list.
void SaveEssentialVariableNames();

}  // namespace bootmanager
