// The console variables of a console test, served by a runtime services table
// that has GetVariable alone: the console platform reads "ConIn", "ConOut"
// and "ErrOut" through it and nothing else of the store is needed.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "uefi/runtime_services.h"

namespace emulator::testing {

inline std::map<std::u16string, std::vector<UINT8>> console_variables;

inline EFI_STATUS EFIAPI GetConsoleVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                            UINTN* size, VOID* data) {
  auto it = console_variables.find(name);
  if (!(*guid == EFI_GLOBAL_VARIABLE_GUID) || it == console_variables.end()) return EFI_NOT_FOUND;
  if (attributes != nullptr) *attributes = 7;
  if (*size < it->second.size()) {
    *size = it->second.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  *size = it->second.size();
  std::memcpy(data, it->second.data(), it->second.size());
  return EFI_SUCCESS;
}

}  // namespace emulator::testing
