/*
 * Answers key-name lookups in both directions from a scripted table. The two protocol entry points
 * are static and receive no interface pointer, so they reach the table through a file-wide pointer
 * to the current service. The constructor saves that pointer and replaces it, and the destructor
 * puts the saved one back, so services have to be destroyed in the reverse order of their
 * construction.
 */
#include "emulator/hooks/key_name.h"

#include <cstring>

#include "emulator/core/platform.h"


namespace emulator {
namespace {

KeyNameService* gCurrent = nullptr;

}  // namespace

KeyNameService::KeyNameService() : previous_(gCurrent) {
  protocol_.KeyDataToName = KeyDataToName;
  protocol_.NameToKeyData = NameToKeyData;
  gCurrent = this;
}

KeyNameService::~KeyNameService() { gCurrent = previous_; }

EFI_STATUS KeyNameService::Install() {
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(&handle, &KEY_NAME_PROTOCOL_GUID,
                                                                      EFI_NATIVE_INTERFACE, &protocol_);
}

EFI_STATUS EFIAPI KeyNameService::KeyDataToName(const EFI_KEY_DATA* KeyData, UINTN, CHAR16** Name) {
  if (gCurrent == nullptr || KeyData == nullptr || Name == nullptr) return EFI_INVALID_PARAMETER;
  *Name = nullptr;
  for (const auto& [name, key] : gCurrent->keys_) {
    // Toggle state takes no part in the match. Names are walked in map order, so when two names
    // share a stroke the lower-sorting one is returned.
    if (key.Key.ScanCode != KeyData->Key.ScanCode || key.Key.UnicodeChar != KeyData->Key.UnicodeChar ||
        key.KeyState.KeyShiftState != KeyData->KeyState.KeyShiftState)
      continue;
    const size_t size = (name.size() + 1) * sizeof(CHAR16);
    *Name = static_cast<CHAR16*>(AllocatePool(size));
    if (*Name == nullptr) return EFI_OUT_OF_RESOURCES;
    std::memcpy(*Name, name.c_str(), size);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI KeyNameService::NameToKeyData(const CHAR16* Name, UINTN, EFI_KEY_DATA* KeyData) {
  if (gCurrent == nullptr || Name == nullptr || KeyData == nullptr) return EFI_INVALID_PARAMETER;
  std::memset(KeyData, 0, sizeof(*KeyData));
  try {
    const std::u16string name(Name);
    // Recorded before the lookup, so unknown names are kept too.
    gCurrent->names_asked_.push_back(name);
    auto found = gCurrent->keys_.find(name);
    if (found == gCurrent->keys_.end()) return EFI_NOT_FOUND;
    *KeyData = found->second;
    return EFI_SUCCESS;
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

}  // namespace emulator
