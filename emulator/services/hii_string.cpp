/*
 * Answers string lookups and language queries from the raw string packages of the HII database.
 * GetString passes through Find, which picks one package by language and has StringsOf decode its
 * blocks into a map by id; GetLanguages joins the tags that LanguageOf reads from the package
 * headers. Both protocol functions reach their service object through Owner and turn exceptions
 * into a status. Packages are decoded again on each lookup, so no decoded text is held between
 * calls.
 */
#include "emulator/services/hii_string.h"

#include <cstring>
#include <map>

namespace emulator {
namespace {

constexpr size_t kLanguageOffset = offsetof(EFI_HII_STRING_PACKAGE_HDR, Language);

// The package's language tag, within its HdrSize; empty when there is none.
std::string LanguageOf(std::span<const uint8_t> package) {
  UINT32 header_size = 0;
  if (package.size() < kLanguageOffset) return {};
  // The header size follows the 4-byte package header.
  std::memcpy(&header_size, package.data() + 4, sizeof(header_size));
  std::string tag;
  // Stops at the terminator, at the end of the header or at the end of the package, so an
  // unterminated tag cannot run into the string blocks.
  for (size_t at = kLanguageOffset; at < header_size && at < package.size() && package[at] != 0; ++at)
    tag.push_back(static_cast<char>(package[at]));
  return tag;
}

// Reads what a block gives: bounded by the package, false once it runs out.
class BlockReader {
 public:
  // The start may lie past the end of the bytes: the fixed-size reads then fail at once.
  BlockReader(std::span<const uint8_t> bytes, size_t at) : bytes_(bytes), at_(at) {}
  // A failed read moves nothing and leaves the output alone; U16 and U32 keep to the same rule.
  bool U8(uint8_t* v) {
    if (at_ + 1 > bytes_.size()) return false;
    *v = bytes_[at_++];
    return true;
  }
  bool U16(uint16_t* v) {
    if (at_ + 2 > bytes_.size()) return false;
    std::memcpy(v, bytes_.data() + at_, 2);
    at_ += 2;
    return true;
  }
  bool U32(uint32_t* v) {
    if (at_ + 4 > bytes_.size()) return false;
    std::memcpy(v, bytes_.data() + at_, 4);
    at_ += 4;
    return true;
  }
  // On failure the text may hold the units read so far, so it is usable only after true.
  bool Ucs2(std::u16string* text) {
    text->clear();
    for (uint16_t unit = 0;;) {
      if (!U16(&unit)) return false;
      if (unit == 0) return true;
      text->push_back(static_cast<char16_t>(unit));
    }
  }
  bool Scsu(std::u16string* text) {  // stored as bytes; the ASCII range is all that is read back
    text->clear();
    for (uint8_t unit = 0;;) {
      if (!U8(&unit)) return false;
      if (unit == 0) return true;
      text->push_back(static_cast<char16_t>(unit));
    }
  }
  bool Skip(size_t count) {
    // Expects the position to be within the bytes, which holds after any successful read.
    if (count > bytes_.size() - at_) return false;
    at_ += count;
    return true;
  }
  size_t At() const { return at_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_;
};

// Every string the package defines, by id.
std::map<EFI_STRING_ID, std::u16string> StringsOf(std::span<const uint8_t> package) {
  std::map<EFI_STRING_ID, std::u16string> strings;
  // The info offset occupies bytes 8 to 11, so a shorter package cannot give one.
  if (package.size() < 12) return strings;
  UINT32 info_offset = 0;
  std::memcpy(&info_offset, package.data() + 8, sizeof(info_offset));
  BlockReader in(package, info_offset);
  // Blocks do not name their ids; these follow from counting. The counter is wider than a string
  // id so that going past 0xFFFF can be noticed below.
  uint32_t id = 1;
  for (uint8_t type = 0; in.U8(&type) && type != EFI_HII_SIBT_END;) {
    std::u16string text;
    uint8_t font = 0;
    uint16_t count = 0;
    uint16_t skip16 = 0;
    uint8_t skip8 = 0;
    bool ok = true;
    switch (type) {
      case EFI_HII_SIBT_STRING_UCS2_FONT:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
        // The font byte is read only to step over it; the text behind it has the same form as in
        // the blocks without a font.
        ok = in.U8(&font);
        [[fallthrough]];
      case EFI_HII_SIBT_STRING_UCS2:
      case EFI_HII_SIBT_STRING_SCSU:
        ok = ok && ((type == EFI_HII_SIBT_STRING_UCS2 || type == EFI_HII_SIBT_STRING_UCS2_FONT) ? in.Ucs2(&text)
                                                                                               : in.Scsu(&text));
        if (ok) strings[static_cast<EFI_STRING_ID>(id++)] = text;
        break;
      case EFI_HII_SIBT_STRINGS_UCS2_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT:
        ok = in.U8(&font);
        [[fallthrough]];
      case EFI_HII_SIBT_STRINGS_UCS2:
      case EFI_HII_SIBT_STRINGS_SCSU:
        ok = ok && in.U16(&count);
        // Each string in the block takes the next id. If the block is cut short, the strings read
        // before that point stay in the map.
        for (uint16_t i = 0; ok && i < count; ++i) {
          ok = (type == EFI_HII_SIBT_STRINGS_UCS2 || type == EFI_HII_SIBT_STRINGS_UCS2_FONT) ? in.Ucs2(&text)
                                                                                             : in.Scsu(&text);
          if (ok) strings[static_cast<EFI_STRING_ID>(id++)] = text;
        }
        break;
      case EFI_HII_SIBT_DUPLICATE:
        ok = in.U16(&skip16);
        if (ok) {
          auto original = strings.find(skip16);
          // A duplicate of an id not defined earlier becomes an empty string, so the id exists and
          // later ids keep their place.
          strings[static_cast<EFI_STRING_ID>(id++)] = original != strings.end() ? original->second : u"";
        }
        break;
      case EFI_HII_SIBT_SKIP2:
        ok = in.U16(&skip16);
        // Skipped ids are missing from the map: at id 4, a skip of 10 makes the next string id 14.
        // After a failed read the count is still 0.
        id += skip16;
        break;
      case EFI_HII_SIBT_SKIP1:
        ok = in.U8(&skip8);
        id += skip8;
        break;
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        // The length counts the whole block, its header included.
        const size_t start = in.At() - 1;
        uint8_t type2 = 0;
        uint32_t length = 0;
        ok = in.U8(&type2);
        if (type == EFI_HII_SIBT_EXT1) {
          ok = ok && in.U8(&skip8);
          length = skip8;
        } else if (type == EFI_HII_SIBT_EXT2) {
          ok = ok && in.U16(&skip16);
          length = skip16;
        } else {
          ok = ok && in.U32(&length);
        }
        // An EXT2 block of length 10 has 4 bytes consumed here (type, second type, 16-bit length),
        // so 6 are skipped. A length below the consumed part is refused, which also keeps the
        // subtraction from wrapping.
        ok = ok && length >= in.At() - start && in.Skip(length - (in.At() - start));
        break;
      }
      default:
        // The size of an unknown block cannot be told, so nothing behind it can be located.
        ok = false;
    }
    if (!ok || id > 0xFFFF) break;
  }
  return strings;
}

// Compares what precedes the first hyphen, case included: en-US matches en-GB and plain en, but
// not fr-FR.
bool PrimarySubtagMatches(const std::string& tag, const std::string& language) {
  const std::string primary = language.substr(0, language.find('-'));
  return tag.substr(0, tag.find('-')) == primary;
}

}  // namespace

// The language callback may be empty; Find tests it before calling. The database is held by
// reference and must outlive the service.
HiiStringService::HiiStringService(HiiDatabase& database, std::function<std::string()> platform_language)
    : database_(database), platform_language_(std::move(platform_language)) {
  instance_.owner = this;
  instance_.protocol.GetString = GetString;
  instance_.protocol.GetLanguages = GetLanguages;
}

HiiStringService* HiiStringService::Owner(const EFI_HII_STRING_PROTOCOL* protocol) {
  if (protocol == nullptr) return nullptr;
  // Works because the protocol is the first member of Instance.
  return reinterpret_cast<const Instance*>(protocol)->owner;
}

// One tag for each string package, in package order and with repeats kept. An unknown handle gives
// an empty result just as a list without strings does, so GetLanguages checks the handle itself.
std::vector<std::string> HiiStringService::Languages(EFI_HII_HANDLE handle) const {
  std::vector<std::string> tags;
  const HiiDatabase::PackageList* list = database_.Find(handle);
  if (list == nullptr) return tags;
  for (auto package : HiiDatabase::Packages(*list, EFI_HII_PACKAGE_STRINGS)) tags.push_back(LanguageOf(package));
  return tags;
}

HiiStringService::Lookup HiiStringService::Find(EFI_HII_HANDLE handle, const char* language,
                                                EFI_STRING_ID id) const {
  const HiiDatabase::PackageList* list = database_.Find(handle);
  if (list == nullptr) return {EFI_NOT_FOUND, {}};
  const std::string wanted = language != nullptr ? language : (platform_language_ ? platform_language_() : "");
  const auto packages = HiiDatabase::Packages(*list, EFI_HII_PACKAGE_STRINGS);
  // Points into the local vector above, which therefore has to live until the strings are decoded.
  const std::span<const uint8_t>* chosen = nullptr;
  for (const auto& package : packages) {
    // The exact pass covers all packages before the looser one starts. With en-US and en-GB stored
    // in that order, en-GB gets its own package, while en-AU falls back to en-US, the first with
    // the same primary subtag.
    if (LanguageOf(package) == wanted) {
      chosen = &package;
      break;
    }
  }
  for (const auto& package : packages) {
    // An empty wanted language has no fallback, as its empty primary subtag would match untagged
    // packages.
    if (chosen == nullptr && !wanted.empty() && PrimarySubtagMatches(LanguageOf(package), wanted)) chosen = &package;
  }
  if (chosen == nullptr) return {EFI_INVALID_LANGUAGE, {}};
  const auto strings = StringsOf(*chosen);
  const auto found = strings.find(id);
  // An id missing from the chosen package is not looked for in another language.
  if (found == strings.end()) return {EFI_NOT_FOUND, {}};
  return {EFI_SUCCESS, found->second};
}

EFI_STATUS EFIAPI HiiStringService::GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                              EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                                              EFI_STRING String, UINTN* StringSize, EFI_FONT_INFO** StringFontInfo) {
  HiiStringService* owner = Owner(This);
  // A null buffer with size 0 is a size query. The terminator makes at least 2 bytes necessary, so
  // such a call ends at the size test and never reaches the copy.
  if (owner == nullptr || StringSize == nullptr || StringId == 0 || (String == nullptr && *StringSize != 0))
    return EFI_INVALID_PARAMETER;
  // No font is ever reported; the output is cleared before the lookup, so it is defined on failure
  // too.
  if (StringFontInfo != nullptr) *StringFontInfo = nullptr;
  try {
    const Lookup found = owner->Find(PackageList, reinterpret_cast<const char*>(Language), StringId);
    if (EFI_ERROR(found.status)) return found.status;
    // Counted in bytes with the terminator: "Boot" needs (4 + 1) * 2 = 10.
    const UINTN needed = (found.text.size() + 1) * sizeof(CHAR16);
    if (*StringSize < needed) {
      *StringSize = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(String, found.text.c_str(), needed);
    *StringSize = needed;
    return EFI_SUCCESS;
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

EFI_STATUS EFIAPI HiiStringService::GetLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                                 CHAR8* Languages, UINTN* LanguagesSize) {
  HiiStringService* owner = Owner(This);
  if (owner == nullptr || LanguagesSize == nullptr) return EFI_INVALID_PARAMETER;
  try {
    if (owner->database_.Find(PackageList) == nullptr) return EFI_NOT_FOUND;
    std::string joined;
    for (const std::string& tag : owner->Languages(PackageList)) joined += (joined.empty() ? "" : ";") + tag;
    // "en-US;fr-FR" needs 11 + 1 = 12 bytes. A list without string packages gives an empty string
    // of 1 byte.
    const UINTN needed = joined.size() + 1;
    // A null buffer counts as a size query whatever size comes with it.
    if (*LanguagesSize < needed || Languages == nullptr) {
      *LanguagesSize = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    std::memcpy(Languages, joined.c_str(), needed);
    *LanguagesSize = needed;
    return EFI_SUCCESS;
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
}

}  // namespace emulator
