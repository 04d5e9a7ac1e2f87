/*
 * Walks a HOB list by adding each HOB's length to its address, with one shared test for where the
 * list ends. The lookups return pointers into the list itself and copy no HOB data.
 */
#include "lib/hob_list.h"

#include "lib/pool_memory.h"

namespace bootmanager {
namespace {

const EFI_HOB_GENERIC_HEADER* Header(const VOID* hob) {
  return static_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
}

// The length test also keeps a zero-length HOB from looping the walk forever.
bool EndsList(const EFI_HOB_GENERIC_HEADER* hob) {
  return hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || hob->HobLength < sizeof(EFI_HOB_GENERIC_HEADER);
}

VOID* NextHob(VOID* hob) { return static_cast<UINT8*>(hob) + Header(hob)->HobLength; }

}  // namespace

VOID* NextHobOfType(UINT16 type, VOID* hob) {
  if (hob == nullptr) return nullptr;
  // The end test runs before the type test, so asking for the end-of-list type also returns the
  // starting HOB.
  for (VOID* at = hob; !EndsList(Header(at)); at = NextHob(at))
    if (Header(at)->HobType == type) return at;
  return hob;
}

EFI_STATUS NextGuidHob(VOID** cursor, const EFI_GUID* guid, VOID** data, UINTN* size) {
  if (cursor == nullptr || guid == nullptr || data == nullptr) return EFI_INVALID_PARAMETER;
  if (*cursor == nullptr) return EFI_NOT_FOUND;
  for (VOID* at = *cursor; !EndsList(Header(at)); at = NextHob(at)) {
    const EFI_HOB_GENERIC_HEADER* hob = Header(at);
    // The length is checked before Name is read, and it also keeps the size subtraction below from
    // wrapping.
    if (hob->HobType != EFI_HOB_TYPE_GUID_EXTENSION || hob->HobLength < sizeof(EFI_HOB_GUID_TYPE)) continue;
    if (!GuidEquals(&static_cast<const EFI_HOB_GUID_TYPE*>(at)->Name, guid)) continue;
    *data = static_cast<UINT8*>(at) + sizeof(EFI_HOB_GUID_TYPE);
    // A HOB of length 40 has 40 - 24 = 16 data bytes.
    if (size != nullptr) *size = hob->HobLength - sizeof(EFI_HOB_GUID_TYPE);
    *cursor = NextHob(at);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS BootModeFromHandoffHob(const VOID* hob, UINT32* mode) {
  if (mode == nullptr) return EFI_INVALID_PARAMETER;
  if (hob == nullptr || Header(hob)->HobType != EFI_HOB_TYPE_HANDOFF) return EFI_NOT_FOUND;
  // The mode is the field after the version; a HOB too short to hold it has none.
  constexpr UINTN kBootModeEnd = offsetof(EFI_HOB_HANDOFF_INFO_TABLE, BootMode) + sizeof(UINT32);
  // The mode ends at byte 16: an 8-byte header, a 4-byte version and the mode's own 4 bytes.
  if (Header(hob)->HobLength < kBootModeEnd) return EFI_NOT_FOUND;
  *mode = static_cast<const EFI_HOB_HANDOFF_INFO_TABLE*>(hob)->BootMode;
  return EFI_SUCCESS;
}

}  // namespace bootmanager
