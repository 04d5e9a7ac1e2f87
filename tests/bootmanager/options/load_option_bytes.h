// EFI_LOAD_OPTION values written out for tests, and views of the variables
// and option lists the code under test leaves behind.
#pragma once

#include <string>
#include <vector>

#include "emulator/runtime/variable_store.h"
#include "options/load_option_list.h"
#include "tests/bootmanager/lib/device_path_bytes.h"

namespace bootmanager::test {

inline Bytes Wide(const std::u16string& text) {
  Bytes bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<UINT8>(c));
    bytes.push_back(static_cast<UINT8>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

inline Bytes U16s(std::initializer_list<UINT16> values) {
  Bytes bytes;
  for (UINT16 v : values) {
    bytes.push_back(static_cast<UINT8>(v));
    bytes.push_back(static_cast<UINT8>(v >> 8));
  }
  return bytes;
}

// Attributes, FilePathListLength, description, path list, optional data.
inline Bytes LoadOptionValue(UINT32 attributes, const std::u16string& description, const Bytes& paths,
                             const Bytes& optional = {}) {
  Bytes value = {static_cast<UINT8>(attributes), static_cast<UINT8>(attributes >> 8),
                 static_cast<UINT8>(attributes >> 16), static_cast<UINT8>(attributes >> 24),
                 static_cast<UINT8>(paths.size()), static_cast<UINT8>(paths.size() >> 8)};
  return Cat({value, Wide(description), paths, optional});
}

inline Bytes PciPath(UINT8 device) { return Cat({Acpi(), Pci(device, 0), EndEntire()}); }

// The value of a variable of the EFI global GUID; empty when absent.
inline Bytes GlobalValue(const emulator::VariableStore& store, const std::u16string& name) {
  const emulator::Variable* v = store.Find(name, EFI_GLOBAL_VARIABLE_GUID);
  return v == nullptr ? Bytes{} : v->data;
}

inline bool GlobalExists(const emulator::VariableStore& store, const std::u16string& name) {
  return store.Find(name, EFI_GLOBAL_VARIABLE_GUID) != nullptr;
}

// The option numbers of a list, in list order.
inline std::vector<UINT16> Numbers(const LoadOptionRecord* head) {
  std::vector<UINT16> numbers;
  for (; head != nullptr; head = head->Next) numbers.push_back(head->OptionNumber);
  return numbers;
}

}  // namespace bootmanager::test
