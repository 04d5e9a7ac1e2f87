/*
 * Builds HII package lists as raw bytes and hands them to the emulated database, which must refuse
 * the malformed ones whole and serve strings from the sound one. Package makes the strings of one
 * language, List puts packages between a list header and an end package, and Register passes the
 * result through the protocol. The handle that comes back is the key to every later string, export
 * and removal call. In the second test the steps build on each other: the export is expected to
 * contain the edits made before it.
 */
#include "emulator/services/hii_database.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

constexpr EFI_GUID kListGuid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// String ids start at 1, so texts[0] gets id 1. The skipped ids come after the texts and have no
// string: one text with skipped = 2 gives a last id of 3, with ids 2 and 3 empty.
std::vector<UINT8> Package(const std::string& language, const std::vector<std::u16string>& texts,
                           UINT16 skipped = 0) {
  HiiStringPackage p;
  p.language = language;
  p.language_name = 1;
  for (size_t i = 0; i < texts.size(); ++i) p.strings[static_cast<EFI_STRING_ID>(i + 1)] = texts[i];
  p.last_id = static_cast<EFI_STRING_ID>(texts.size() + skipped);
  return SerializeStringPackage(p);
}

std::vector<UINT8> List(const std::vector<std::vector<UINT8>>& packages, bool end = true) {
  // Room for the header is made first and filled in last, because its length is known only once
  // the packages are in.
  std::vector<UINT8> list(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  for (const auto& p : packages) list.insert(list.end(), p.begin(), p.end());
  if (end) {
    list.resize(list.size() + 4);
    SetHiiPackageHeader(list.data() + list.size() - 4, 4, EFI_HII_PACKAGE_END);
  }
  // The length counts the whole list, header and end package included.
  EFI_HII_PACKAGE_LIST_HEADER header{kListGuid, static_cast<UINT32>(list.size())};
  std::memcpy(list.data(), &header, sizeof header);
  return list;
}

EFI_STATUS Register(HiiDatabase& hii, std::vector<UINT8>& list, EFI_HII_HANDLE* handle) {
  return hii.DatabaseProtocol()->NewPackageList(hii.DatabaseProtocol(),
                                                reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), nullptr,
                                                handle);
}

TEST(HiiDatabase, RefusesMalformedPackageLists) {
  Platform platform;
  HiiDatabase hii;
  const std::vector<UINT8> good = Package("en-US", {u"English", u"Two"});
  struct Case {
    const char* what;
    std::vector<UINT8> list;
  };
  std::vector<UINT8> zero_length = good;
  SetHiiPackageHeader(zero_length.data(), 0, EFI_HII_PACKAGE_STRINGS);
  std::vector<UINT8> past_list = good;
  // Only the four bytes of the end package follow in the list, so a length 40 too large reaches
  // past its end.
  SetHiiPackageHeader(past_list.data(), static_cast<UINT32>(good.size() + 40), EFI_HII_PACKAGE_STRINGS);
  std::vector<UINT8> no_block_end = good;
  no_block_end.back() = EFI_HII_SIBT_SKIP1;  // the end block becomes a skip without its count
  std::vector<UINT8> text_unterminated = Package("en-US", {u"ab"});
  text_unterminated.resize(text_unterminated.size() - 3);  // drop the text's zero and the end block
  // The header is made to agree with the shortened package, which leaves the missing terminator as
  // the only thing wrong.
  SetHiiPackageHeader(text_unterminated.data(), static_cast<UINT32>(text_unterminated.size()), EFI_HII_PACKAGE_STRINGS);
  std::vector<UINT8> language_unterminated = good;
  // The language tag starts at offset 46, behind the fixed fields of the package header. "en-US"
  // and its zero take six bytes, and all six are overwritten.
  std::memset(language_unterminated.data() + 46, 'x', 6);
  const Case cases[] = {
      {"no end package", List({good}, false)},
      {"package of length 0", List({zero_length})},
      {"package running past the list", List({past_list})},
      {"blocks without end block", List({no_block_end})},
      {"text without terminator", List({text_unterminated})},
      {"language tag without terminator", List({language_unterminated})},
  };
  // Each case is copied because Register needs a list it may hand on as non-const.
  for (Case c : cases) {
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_EQ(Register(hii, c.list, &handle), EFI_INVALID_PARAMETER) << c.what;
  }
  // No refused list may leave a handle or half of its packages behind.
  EXPECT_TRUE(hii.Handles().empty());
}

TEST(HiiDatabase, StringsByIdAndLanguage) {
  Platform platform;
  HiiDatabase hii;
  ASSERT_EQ(hii.Install(), EFI_SUCCESS);
  // English has ids 1 to 3. French has text for id 1 only, and its ids 2 and 3 are skipped, so
  // both packages end at the same id.
  std::vector<UINT8> list = List({Package("en-US", {u"English", u"Two", u"Three"}), Package("fr-FR", {u"Français"}, 2)});
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(Register(hii, list, &handle), EFI_SUCCESS);
  EFI_HII_STRING_PROTOCOL* s = hii.StringProtocol();

  CHAR8 languages[64];
  UINTN size = 5;
  EXPECT_EQ(s->GetLanguages(s, handle, languages, &size), EFI_BUFFER_TOO_SMALL);
  // The two tags and the semicolon are 11 characters, and the terminating zero makes 12.
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(s->GetLanguages(s, handle, languages, &size), EFI_SUCCESS);
  EXPECT_STREQ(languages, "en-US;fr-FR");

  CHAR16 text[32];
  size = sizeof text;
  EXPECT_EQ(s->GetString(s, "fr-FR", handle, 1, text, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(text), u"Français");
  // The size is both input and output, so it is set again before each call.
  size = sizeof text;
  EXPECT_EQ(s->GetString(s, "fr-FR", handle, 2, text, &size, nullptr), EFI_INVALID_LANGUAGE) << "skipped here";
  size = sizeof text;
  EXPECT_EQ(s->GetString(s, "de-DE", handle, 2, text, &size, nullptr), EFI_INVALID_LANGUAGE);
  size = sizeof text;
  // Id 9 exists in no language, which gives a different status from id 2 above, which English has
  // and French lacks.
  EXPECT_EQ(s->GetString(s, "en-US", handle, 9, text, &size, nullptr), EFI_NOT_FOUND);
  size = 4;
  // The tag matches in spite of its different case, so the call gets as far as the size check.
  // "Two" needs four characters of two bytes, 8 in all, and only 4 are offered.
  EXPECT_EQ(s->GetString(s, "EN-us", handle, 2, text, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 8u);

  EXPECT_EQ(s->SetString(s, handle, 2, "en-US", const_cast<CHAR16*>(u"Deux?"), nullptr), EFI_SUCCESS);
  // SetString replaces a string that is there; it does not fill an id that this language skips.
  EXPECT_EQ(s->SetString(s, handle, 2, "fr-FR", const_cast<CHAR16*>(u"Deux"), nullptr), EFI_NOT_FOUND);
  EFI_STRING_ID id = 0;
  EXPECT_EQ(s->NewString(s, handle, &id, "fr-FR", nullptr, const_cast<CHAR16*>(u"Quatre"), nullptr), EFI_SUCCESS);
  // The next id after the last one, 3, is given out. The string exists in French alone, as the two
  // lookups below show.
  EXPECT_EQ(id, 4);
  EXPECT_EQ(*hii.String(handle, 4, "fr-FR"), u"Quatre");
  EXPECT_FALSE(hii.String(handle, 4, "en-US"));

  // The export shows the lists as they are now, and registers again as the same.
  EFI_HII_DATABASE_PROTOCOL* db = hii.DatabaseProtocol();
  // A size of 0 with no buffer asks how much room the export needs.
  size = 0;
  EXPECT_EQ(db->ExportPackageLists(db, handle, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<UINT8> exported(size);
  ASSERT_EQ(db->ExportPackageLists(db, handle, &size, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(exported.data())),
            EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(exported.data(), &kListGuid, 16), 0);
  EFI_HII_HANDLE again = nullptr;
  ASSERT_EQ(Register(hii, exported, &again), EFI_SUCCESS);
  EXPECT_EQ(*hii.String(again, 2, "en-US"), u"Deux?");
  EXPECT_EQ(*hii.String(again, 4, "fr-FR"), u"Quatre");
  // The English package has no string 4, yet its last id moved on as well, so the id cannot be
  // given out a second time for something else.
  EXPECT_EQ(hii.Find(again)->packages[0].strings->last_id, 4);

  // There is room for one handle while two lists are registered; the size written back then serves
  // the second call.
  UINTN length = sizeof(EFI_HII_HANDLE);
  EFI_HII_HANDLE handles[2];
  EXPECT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &length, handles), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 2 * sizeof(EFI_HII_HANDLE));
  EXPECT_EQ(db->ListPackageLists(db, EFI_HII_PACKAGE_STRINGS, nullptr, &length, handles), EFI_SUCCESS);
  EXPECT_EQ(handles[1], again);
  EXPECT_EQ(db->RemovePackageList(db, handle), EFI_SUCCESS);
  EXPECT_EQ(s->GetLanguages(s, handle, languages, &size), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace emulator
