// A scriptable KEY_NAME_PROTOCOL: the test or board says which key stroke
// each name stands for; every call is recorded. Its members get no interface
// pointer, so one instance at a time answers them (the last one built).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "protocols/key_name.h"

namespace emulator {

class KeyNameService {
 public:
  KeyNameService();

  // Installs the protocol on a new handle of the current platform.
  EFI_STATUS Install();
  ~KeyNameService();
  KeyNameService(const KeyNameService&) = delete;
  KeyNameService& operator=(const KeyNameService&) = delete;

  KEY_NAME_PROTOCOL* Protocol() { return &protocol_; }

  // NameToKeyData of `name` gives `key` and EFI_SUCCESS; an unknown name
  // gives zeroed key data and EFI_NOT_FOUND.
  void SetKey(const std::u16string& name, const EFI_KEY_DATA& key) { keys_[name] = key; }
  // The names NameToKeyData was asked about, in order.
  const std::vector<std::u16string>& NamesAsked() const { return names_asked_; }

 private:
  static EFI_STATUS EFIAPI KeyDataToName(const EFI_KEY_DATA* KeyData, UINTN Flags, CHAR16** Name);
  static EFI_STATUS EFIAPI NameToKeyData(const CHAR16* Name, UINTN Flags, EFI_KEY_DATA* KeyData);

  KEY_NAME_PROTOCOL protocol_{};
  std::map<std::u16string, EFI_KEY_DATA> keys_;
  std::vector<std::u16string> names_asked_;
  KeyNameService* previous_ = nullptr;
};

}  // namespace emulator
