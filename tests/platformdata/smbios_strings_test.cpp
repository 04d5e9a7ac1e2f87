// The SMBIOS string package list: registration, reads in the platform
// language with the fall-back to "en-US", and answers that do not add up.
#include <gtest/gtest.h>

#include <string>

#include "memory.h"
#include "smbios/hii_access.h"
#include "smbios/languages.h"
#include "smbios/smbios_strings.h"
#include "tests/platformdata/platform_data_boot.h"

namespace platformdata_test {
namespace {

using platformdata::PoolPtr;

// Reads one text and returns a copy, since the pool buffer is freed when owned goes out of scope.
// A null answer becomes "(null)", so a test can tell it from an empty text.
std::u16string Read(EFI_HII_HANDLE handle, EFI_STRING_ID id, EFI_STATUS* status = nullptr) {
  CHAR16* text = nullptr;
  EFI_STATUS s = platformdata::GetSmbiosString(handle, id, &text);
  if (status != nullptr) *status = s;
  PoolPtr<CHAR16> owned(text);
  return owned ? std::u16string(owned.Get()) : u"(null)";
}

TEST(SmbiosStringHandle, RegistersTheListOnceWithSevenLanguages) {
  PlatformDataBoot boot;
  boot.UseDriverTables();
  EFI_HII_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(platformdata::GetSmbiosStringHandle(&first), EFI_SUCCESS);
  ASSERT_EQ(platformdata::GetSmbiosStringHandle(&second), EFI_SUCCESS);
  EXPECT_EQ(first, second);
  // The second request has to be answered from the stored handle; registering again would leave
  // two lists with the same GUID.
  EXPECT_EQ(boot.services.Hii().Registrations(), 1u);
  EXPECT_EQ(platformdata::mSmbiosStringHandle, first);

  PoolPtr<CHAR8> languages(platformdata::GetSmbiosLanguages(first));
  ASSERT_TRUE(languages);
  EXPECT_STREQ(languages.Get(), "en-US;fr-FR;ja-JP;ko-KR;zh-CHT;zh-CHS;ru-RU");
  EXPECT_EQ(platformdata::CountLanguages(first), 7u);
  const emulator::HiiPackageList* list = boot.services.Hii().Find(first);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->packages.size(), 7u);
  // Only the en-US package holds all 106 texts. The others hold one text each but still report 106
  // as their last id, so their remaining ids are gaps that reads fill from en-US.
  EXPECT_EQ(list->packages[0].strings->strings.size(), 106u);
  for (size_t i = 1; i < 7; ++i) {
    EXPECT_EQ(list->packages[i].strings->strings.size(), 1u);
    EXPECT_EQ(list->packages[i].strings->last_id, 106);
  }
}

TEST(SmbiosStringHandle, FindsAListAnotherDriverRegistered) {
  PlatformDataBoot boot;
  // This runs before the driver code looks for its list. The count of one registration below then
  // proves that the existing list was used and no second one added.
  EFI_HII_HANDLE registered = boot.RegisterSmbiosStrings({{"en-US", {u"English", u"1.0"}}});
  boot.UseDriverTables();
  EFI_HII_HANDLE found = nullptr;
  ASSERT_EQ(platformdata::GetSmbiosStringHandle(&found), EFI_SUCCESS);
  EXPECT_EQ(found, registered);
  EXPECT_EQ(boot.services.Hii().Registrations(), 1u);
}

// A PlatformLang value and the text that one id must then read as; terminated tells whether the
// variable ends in a zero byte.
struct LanguageCase {
  const char* what;
  const char* platform_lang;  // null: no variable
  bool terminated;
  EFI_STRING_ID id;
  std::u16string expected;
};

// The long value has 46 characters, 47 bytes with its terminator, which exceeds 43. It begins with
// "fr-FR", so reading "English" shows that it is refused whole and not cut to a language that
// would match. Ids 79 and 200 both give an empty text and not "(null)", though 200 lies past the
// last id, 106.
const LanguageCase kLanguageCases[] = {
    {"no PlatformLang: en-US", nullptr, true, 4, u"Corvane Technologies Ltd."},
    {"fr-FR names itself", "fr-FR", true, 1, u"Français"},
    {"fr-FR falls back to en-US for the vendor", "fr-FR", true, 4, u"Corvane Technologies Ltd."},
    {"fr-FR falls back to en-US for a slot", "fr-FR", true, 85, u"PCI-Express 1 X1"},
    {"zh-CHT names itself", "zh-CHT", true, 1, u"繁體中文"},
    {"a language the list lacks reads en-US", "de-DE", true, 1, u"English"},
    {"PlatformLang without terminator is unreadable", "fr-FR", false, 1, u"English"},
    {"PlatformLang longer than 43 bytes is unreadable", "fr-FR-aaaaaaaa-bbbbbbbb-cccccccc-dddddddd-eeee", true, 1,
     u"English"},
    {"the empty text of id 79", nullptr, true, 79, u""},
    {"an id past the package: empty text", nullptr, true, 200, u""},
};

class SmbiosStringLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SmbiosStringLanguage, ReadsTheExpectedText) {
  const LanguageCase& c = GetParam();
  PlatformDataBoot boot;
  if (c.platform_lang != nullptr) boot.SetPlatformLang(c.platform_lang, c.terminated);
  boot.UseDriverTables();
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(platformdata::GetSmbiosStringHandle(&handle), EFI_SUCCESS);
  EXPECT_EQ(Read(handle, c.id), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, SmbiosStringLanguage, ::testing::ValuesIn(kLanguageCases),
                         CaseName<::testing::TestParamInfo<LanguageCase>>);

TEST(SmbiosString, TextLongerThanTheFirstBufferIsReadWhole) {
  PlatformDataBoot boot;
  boot.UseDriverTables();
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(platformdata::GetSmbiosStringHandle(&handle), EFI_SUCCESS);
  // With its terminator this text takes 1402 bytes, so the first read cannot hold it and has to be
  // repeated with a larger buffer.
  const std::u16string long_text(700, u'x');
  ASSERT_EQ(boot.services.Hii().SetString(handle, 83, "en-US", long_text.c_str()), EFI_SUCCESS);
  EXPECT_EQ(Read(handle, 83), long_text);
}

TEST(SmbiosString, SetInAllLanguagesReachesEveryReader) {
  PlatformDataBoot boot;
  boot.SetPlatformLang("ko-KR");
  boot.UseDriverTables();
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_EQ(platformdata::GetSmbiosStringHandle(&handle), EFI_SUCCESS);
  // The ko-KR package has no text of its own for id 7. Both the read in the platform language and
  // the direct look at en-US must show the new value.
  EXPECT_EQ(platformdata::SetSmbiosStringAllLanguages(handle, 7, u"FAB-9"), EFI_SUCCESS);
  EXPECT_EQ(Read(handle, 7), u"FAB-9");
  EXPECT_EQ(*boot.services.Hii().String(handle, 7, "en-US"), u"FAB-9");
}

// A string service whose answers fill the whole buffer without a terminator.
struct UnterminatedStrings {
  static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL*, const CHAR8*, EFI_HII_HANDLE, EFI_STRING_ID,
                                     EFI_STRING text, UINTN* size, EFI_FONT_INFO**) {
    // The size is in bytes and a CHAR16 takes two, so halving it fills the buffer exactly and
    // leaves no room for a zero.
    for (UINTN i = 0; i < *size / 2; ++i) text[i] = u'A';
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE, CHAR8* languages,
                                        UINTN* size) {
    for (UINTN i = 0; i < *size; ++i) languages[i] = 'b';
    return EFI_SUCCESS;
  }
};

TEST(SmbiosString, AnswersWithoutTerminatorStayInsideTheBuffer) {
  PlatformDataBoot boot;
  boot.UseDriverTables();
  // Only the two members the reads call are filled in; a call through one of the null members
  // would fault.
  EFI_HII_STRING_PROTOCOL fake{nullptr, UnterminatedStrings::GetString, nullptr, UnterminatedStrings::GetLanguages,
                               nullptr};
  platformdata::mHiiString = &fake;
  // Neither fake function looks at the handle, so a made-up value that is not null will do.
  EFI_HII_HANDLE handle = reinterpret_cast<EFI_HII_HANDLE>(0x10);
  // The copy in Read stops at the first zero, so exactly 256 characters means the reader put its
  // own terminator right behind the 512 bytes it offered.
  EXPECT_EQ(Read(handle, 4), std::u16string(256, u'A'));
  PoolPtr<CHAR8> languages(platformdata::GetSmbiosLanguages(handle));
  ASSERT_TRUE(languages);
  // The same holds for the language list, where the offered buffer is 4096 bytes of one character
  // each.
  EXPECT_EQ(std::string(languages.Get()), std::string(4096, 'b'));
}

}  // namespace
}  // namespace platformdata_test
