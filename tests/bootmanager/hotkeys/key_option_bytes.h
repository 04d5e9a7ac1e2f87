// Key#### values written out for tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/bootmanager/options/load_option_bytes.h"
#include "uefi/load_option.h"

namespace bootmanager::test {

struct Key {
  UINT16 scan;
  UINT16 unicode;
};

// EFI_KEY_OPTION: modifier bits (EFI_BOOT_KEY_*), the CRC, the target and the keys.
inline Bytes KeyOptionValue(UINT32 modifiers, UINT32 crc, UINT16 target, std::vector<Key> keys) {
  const UINT32 keyData = modifiers | static_cast<UINT32>(keys.size()) << 30;
  Bytes value = Cat({BytesOf(&keyData, 4), BytesOf(&crc, 4), BytesOf(&target, 2)});
  for (const Key& k : keys) value = Cat({value, U16s({k.scan, k.unicode})});
  return value;
}

struct DisplayTexts {
  std::optional<std::u16string> prompt, message, keyName, optionalData;
  UINT64 column = 0, row = 0;
};

inline Bytes U64(UINT64 v) { return BytesOf(&v, 8); }

// The display record behind a key option of `keySize` bytes, with its texts
// and the offsets they are stored at.
inline Bytes DisplayRecordValue(size_t keySize, const DisplayTexts& t) {
  size_t at = keySize + 72;
  Bytes texts;
  auto place = [&](const std::optional<std::u16string>& text) -> UINT64 {
    if (!text) return 0;
    const UINT64 offset = at;
    const Bytes bytes = Wide(*text);
    texts = Cat({texts, bytes});
    at += bytes.size();
    return offset;
  };
  const UINT64 prompt = place(t.prompt);
  const UINT64 message = place(t.message);
  const UINT64 keyName = place(t.keyName);
  const UINT64 optional = place(t.optionalData);
  return Cat({U64(prompt), U64(message), U64(t.column), U64(t.row), U64(keyName), U64(optional), Bytes(24, 0),
              texts});
}

}  // namespace bootmanager::test
