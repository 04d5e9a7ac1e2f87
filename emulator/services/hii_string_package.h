// String packages as the HII database keeps them: parsed from the bytes a
// driver registers, and written back out when a package list is exported.
//
// A package's ids run from 1 to LastId. An id is either defined (it has a
// text) or reserved without a text in this language (a skip block, or an id
// another language added with NewString). Fonts are not kept: texts export as
// plain UCS-2 blocks.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "uefi/hii.h"

namespace emulator {

struct HiiStringPackage {
  std::string language;  // the Language field: primary tag, then any secondary ones after ';'
  EFI_STRING_ID language_name = 0;
  std::vector<UINT8> language_window;  // 32 bytes, kept as registered
  std::map<EFI_STRING_ID, std::u16string> strings;
  EFI_STRING_ID last_id = 0;

  std::string PrimaryLanguage() const { return language.substr(0, language.find(';')); }
};

// Parses one complete string package (header included). Nothing is read past
// `bytes`; a header, block or text that does not fit, an unknown block type
// or an id past 0xFFFF gives nothing.
std::optional<HiiStringPackage> ParseStringPackage(std::span<const UINT8> bytes);

// The package as bytes: header, one UCS-2 block per defined id, skip blocks
// for the others, the end block.
std::vector<UINT8> SerializeStringPackage(const HiiStringPackage& package);

}  // namespace emulator
