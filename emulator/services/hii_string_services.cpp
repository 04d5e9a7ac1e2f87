// EFI_HII_STRING_PROTOCOL of the HII database: strings by package list, id
// and language. Language tags compare without regard to case.
#include <cstring>
#include <strings.h>

#include "emulator/core/platform.h"
#include "emulator/services/hii_database.h"

namespace emulator {
namespace {

// Building a std::string from null is undefined, so the methods below reject a null language
// before they call this.
std::string Tag(const CHAR8* language) { return std::string(language); }

// "en-us" matches "en-US", but "en" does not: the whole tag has to agree.
bool SameLanguage(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Copies up to the terminator, so the database keeps no pointer into the caller's buffer. The text
// must not be null.
std::u16string Text(const CHAR16* text) { return std::u16string(text); }

// The entry points check only This, which From needs to reach the database; the other arguments
// are checked by the method behind each one. The font argument is dropped here, as no font is kept
// with a text.
EFI_STATUS EFIAPI NewStringEntry(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE handle, EFI_STRING_ID* id,
                                 const CHAR8* language, const CHAR16* language_name, const EFI_STRING text,
                                 const EFI_FONT_INFO*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return HiiDatabase::From(This).NewString(handle, id, language, language_name, text);
}
EFI_STATUS EFIAPI GetStringEntry(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* language, EFI_HII_HANDLE handle,
                                 EFI_STRING_ID id, EFI_STRING text, UINTN* size, EFI_FONT_INFO** font) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return HiiDatabase::From(This).GetString(language, handle, id, text, size, font);
}
EFI_STATUS EFIAPI SetStringEntry(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                 const CHAR8* language, const EFI_STRING text, const EFI_FONT_INFO*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return HiiDatabase::From(This).SetString(handle, id, language, text);
}
EFI_STATUS EFIAPI GetLanguagesEntry(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE handle, CHAR8* languages,
                                    UINTN* size) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return HiiDatabase::From(This).GetLanguages(handle, languages, size);
}
EFI_STATUS EFIAPI GetSecondaryLanguagesEntry(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE handle,
                                             const CHAR8* primary, CHAR8* languages, UINTN* size) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return HiiDatabase::From(This).GetSecondaryLanguages(handle, primary, languages, size);
}

// Copies `text` and its terminator when `*size` bytes hold them.
EFI_STATUS Answer(const std::string& text, CHAR8* out, UINTN* size) {
  // The terminator counts, so "en-US;fr-FR" needs 12 bytes and an empty text still needs 1. A null
  // `out` gets past the callers only with a size of 0, which is therefore always too small and
  // never reaches the copy.
  const UINTN needed = text.size() + 1;
  // Read before *size is overwritten, because the caller learns the needed size on success and on
  // failure alike.
  const UINTN offered = *size;
  *size = needed;
  if (offered < needed) return EFI_BUFFER_TOO_SMALL;
  std::memcpy(out, text.c_str(), needed);
  return EFI_SUCCESS;
}

}  // namespace

// The cast holds only while the protocol is the first member of StringInstance. It also needs
// `owner` to be set before a caller uses the protocol, which InitializeStringProtocol does not do.
HiiDatabase& HiiDatabase::From(const EFI_HII_STRING_PROTOCOL* protocol) {
  return *reinterpret_cast<const StringInstance*>(protocol)->owner;
}

void HiiDatabase::InitializeStringProtocol() {
  // The initializers are positional and must follow the order of the protocol's members.
  strings_.protocol = {NewStringEntry, GetStringEntry, SetStringEntry, GetLanguagesEntry, GetSecondaryLanguagesEntry};
}

// Takes the first match in list order and compares only the primary tag, so a secondary language
// of a package is not found here. The pointer leads into the entry's own package list and is good
// only while that package stays in place.
HiiStringPackage* HiiDatabase::FindLanguage(Entry& entry, const std::string& language) {
  for (HiiPackage& package : entry.list.packages)
    if (package.strings && SameLanguage(package.strings->PrimaryLanguage(), language)) return &*package.strings;
  return nullptr;
}

// An unknown handle, a language without a package and an id without a text all give nullopt; use
// GetString where the cases must be told apart.
std::optional<std::u16string> HiiDatabase::String(EFI_HII_HANDLE handle, EFI_STRING_ID id,
                                                  const std::string& language) const {
  // The const_casts are there because the lookups hand out mutable pointers; this method only
  // reads through them.
  Entry* entry = const_cast<HiiDatabase*>(this)->FindEntry(handle);
  if (entry == nullptr) return std::nullopt;
  HiiStringPackage* package = const_cast<HiiDatabase*>(this)->FindLanguage(*entry, language);
  if (package == nullptr) return std::nullopt;
  auto text = package->strings.find(id);
  if (text == package->strings.end()) return std::nullopt;
  return text->second;
}

// Adds a text under a fresh id and creates the language's package if there is none. The checks
// that can refuse the call come before the first change to the list. For an existing language,
// language_name is ignored.
EFI_STATUS HiiDatabase::NewString(EFI_HII_HANDLE handle, EFI_STRING_ID* id, const CHAR8* language,
                                  const CHAR16* language_name, const CHAR16* text) {
  if (id == nullptr || language == nullptr || text == nullptr) return EFI_INVALID_PARAMETER;
  Entry* entry = FindEntry(handle);
  if (entry == nullptr) return EFI_NOT_FOUND;
  // The new id is the next one of the whole list, reserved in every language.
  UINT32 last = 0;
  for (const HiiPackage& package : entry->list.packages)
    if (package.strings && package.strings->last_id > last) last = package.strings->last_id;
  HiiStringPackage* target = FindLanguage(*entry, Tag(language));
  // A new language with a name takes two ids. With last at 5, the text gets 6, the name gets 7 and
  // needed is 7. With last at 0xFFFE the same call needs 0x10000 and is refused, while a text
  // alone still fits.
  const UINT32 needed = last + (target == nullptr && language_name != nullptr ? 2 : 1);
  if (needed > 0xFFFF) return EFI_OUT_OF_RESOURCES;
  if (target == nullptr) {
    HiiPackage package;
    package.type = EFI_HII_PACKAGE_STRINGS;
    package.strings = HiiStringPackage{};
    package.strings->language = Tag(language);
    package.strings->language_window.assign(32, 0);
    entry->list.packages.push_back(std::move(package));
    // Taken from the list after the move, since the local package no longer holds the strings.
    target = &*entry->list.packages.back().strings;
    if (language_name != nullptr) {
      target->language_name = static_cast<EFI_STRING_ID>(last + 2);
      target->strings[target->language_name] = Text(language_name);
    }
  }
  const auto new_id = static_cast<EFI_STRING_ID>(last + 1);
  target->strings[new_id] = Text(text);
  // Every language moves to the same last_id, the new package included, so the next call cannot
  // hand out these ids again. Languages without the text export the id as a skip.
  for (HiiPackage& package : entry->list.packages)
    if (package.strings) package.strings->last_id = static_cast<EFI_STRING_ID>(needed);
  *id = new_id;
  return EFI_SUCCESS;
}

// A size of 0 with a null text asks for the needed size. The size is in bytes with the terminator,
// so "OK" needs 6.
EFI_STATUS HiiDatabase::GetString(const CHAR8* language, EFI_HII_HANDLE handle, EFI_STRING_ID id, CHAR16* text,
                                  UINTN* size, EFI_FONT_INFO** font) {
  if (language == nullptr || size == nullptr || (*size != 0 && text == nullptr)) return EFI_INVALID_PARAMETER;
  Entry* entry = FindEntry(handle);
  if (entry == nullptr) return EFI_NOT_FOUND;
  HiiStringPackage* package = FindLanguage(*entry, Tag(language));
  // The empty iterator only stands in when there is no package; the test below looks at the
  // package first and so does not compare it.
  auto found = package != nullptr ? package->strings.find(id) : std::map<EFI_STRING_ID, std::u16string>::iterator{};
  if (package == nullptr || found == package->strings.end()) {
    // Another language having the id makes it a language miss, not an unknown id.
    for (const HiiPackage& other : entry->list.packages)
      if (other.strings && other.strings->strings.count(id) != 0) return EFI_INVALID_LANGUAGE;
    // EFI_NOT_FOUND is left for an id that no language in the list has a text for, asked in a
    // language that does have a package.
    return package == nullptr ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND;
  }
  const UINTN needed = (found->second.size() + 1) * sizeof(CHAR16);
  const UINTN offered = *size;
  *size = needed;
  if (offered < needed) return EFI_BUFFER_TOO_SMALL;
  std::memcpy(text, found->second.c_str(), needed);
  // Reached only after the text is copied, so a size query allocates nothing.
  if (font != nullptr) {
    // The default font: normal style, no size, an empty name.
    auto* info = static_cast<EFI_FONT_INFO*>(AllocatePool(sizeof(EFI_FONT_INFO)));
    if (info != nullptr) *info = {EFI_HII_FONT_STYLE_NORMAL, 0, {0}};
    *font = info;
  }
  return EFI_SUCCESS;
}

// Replaces a text in one language and leaves ids and other languages alone. To give a reserved id
// its first text is refused with EFI_NOT_FOUND.
EFI_STATUS HiiDatabase::SetString(EFI_HII_HANDLE handle, EFI_STRING_ID id, const CHAR8* language,
                                  const CHAR16* text) {
  if (language == nullptr || text == nullptr) return EFI_INVALID_PARAMETER;
  Entry* entry = FindEntry(handle);
  if (entry == nullptr) return EFI_NOT_FOUND;
  HiiStringPackage* package = FindLanguage(*entry, Tag(language));
  // Only a text this language has can change; a skipped id has none here.
  if (package == nullptr || package->strings.count(id) == 0) return EFI_NOT_FOUND;
  package->strings[id] = Text(text);
  return EFI_SUCCESS;
}

// Joins the primary tags in list order with ';' between them. A list without string packages
// succeeds with an empty text, which takes one byte.
EFI_STATUS HiiDatabase::GetLanguages(EFI_HII_HANDLE handle, CHAR8* languages, UINTN* size) {
  if (size == nullptr || (*size != 0 && languages == nullptr)) return EFI_INVALID_PARAMETER;
  const Entry* entry = FindEntry(handle);
  if (entry == nullptr) return EFI_NOT_FOUND;
  std::string list;
  for (const HiiPackage& package : entry->list.packages) {
    if (!package.strings) continue;
    if (!list.empty()) list += ';';
    list += package.strings->PrimaryLanguage();
  }
  return Answer(list, languages, size);
}

EFI_STATUS HiiDatabase::GetSecondaryLanguages(EFI_HII_HANDLE handle, const CHAR8* primary, CHAR8* languages,
                                              UINTN* size) {
  if (primary == nullptr || size == nullptr || (*size != 0 && languages == nullptr)) return EFI_INVALID_PARAMETER;
  Entry* entry = FindEntry(handle);
  if (entry == nullptr) return EFI_NOT_FOUND;
  const HiiStringPackage* package = FindLanguage(*entry, Tag(primary));
  if (package == nullptr) return EFI_INVALID_LANGUAGE;
  // Everything after the first ';' is the answer: "en-US;en;de" gives "en;de". A package with only
  // a primary tag gives an empty text, not an error.
  const size_t separator = package->language.find(';');
  return Answer(separator == std::string::npos ? std::string() : package->language.substr(separator + 1), languages,
                size);
}

}  // namespace emulator
