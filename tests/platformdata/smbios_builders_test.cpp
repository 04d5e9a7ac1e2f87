// SMBIOS builders and the template publication, on their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smbios/connector_structures.h"
#include "smbios/misc_structures.h"
#include "smbios/system_structures.h"
#include "smbios/template_publication.h"
#include "tests/platformdata/platform_data_boot.h"

namespace platformdata_test {
namespace {

using platformdata::kSmbiosWorkBufferSize;

// The strings of a built structure, in order.
std::vector<std::string> Strings(const std::vector<UINT8>& buffer, UINTN size) {
  std::vector<std::string> strings;
  // Byte 1 holds the length of the formatted part, so the first text starts at that offset. An
  // empty text closes the set, and size bounds the walk.
  for (UINTN at = buffer[1]; at < size && buffer[at] != 0;) {
    strings.emplace_back(reinterpret_cast<const char*>(buffer.data() + at));
    at += strings.back().size() + 1;
  }
  return strings;
}

// One root port state and the usage byte the slot structure must then carry.
struct SlotCase {
  const char* what;
  EFI_STRING_ID designation;
  UINT8 device, function;
  UINT16 offset;
  UINT16 value;  // written to the register; the function is absent when 0xFFFF
  UINT8 usage;
};

// The PEG cases turn on 0x0040 at offset 0xBA and the root port cases on 0x2000 at 0x52; 0x0011
// lacks that bit and gives 3. Designations of the 1C ports run with the function number from 85,
// so function 4 is 89 and function 7 is 92.
const SlotCase kSlotCases[] = {
    {"PEG card present", 84, 0x01, 0, 0xBA, 0x0040, 4},
    {"PEG slot empty", 84, 0x01, 0, 0xBA, 0x0000, 3},
    {"PEG port absent", 84, 0x01, 0, 0xBA, 0xFFFF, 3},
    {"root port 1C.0 link active", 85, 0x1C, 0, 0x52, 0x2000, 4},
    {"root port 1C.1 link down", 86, 0x1C, 1, 0x52, 0x0011, 3},
    {"root port 1C.4 absent", 89, 0x1C, 4, 0x52, 0xFFFF, 3},
    {"root port 1C.7 for the last designation", 92, 0x1C, 7, 0x52, 0x2000, 4},
};

class SlotUsage : public ::testing::TestWithParam<SlotCase> {};

TEST_P(SlotUsage, CurrentUsageFollowsTheRootPort) {
  const SlotCase& c = GetParam();
  // The reference board is left out because it brings its own root ports, and the absent cases
  // need a bus without them.
  PlatformDataBoot boot({}, false);
  boot.UseDriverTables();
  if (c.value != 0xFFFF) {
    boot.services.PciExpress().AddFunction(0, c.device, c.function, 0x8086, 0x1234);
    boot.services.PciExpress().Write16(0, c.device, c.function, c.offset, c.value);
  }
  // Byte 7 of the template stores usage 3, so a 4 in the result can only come from the builder
  // having read the port.
  const UINT8 slot[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x08, 0x03, 0x03,
                        0x01, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
  std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
  UINTN size = 0;
  ASSERT_EQ(platformdata::BuildSystemSlot(9, slot, buffer.data(), &size, c.designation), EFI_SUCCESS);
  EXPECT_EQ(buffer[7], c.usage) << c.what;
  EXPECT_EQ(slot[7], 3) << "the template keeps its stored usage";
}

INSTANTIATE_TEST_SUITE_P(Cases, SlotUsage, ::testing::ValuesIn(kSlotCases),
                         CaseName<::testing::TestParamInfo<SlotCase>>);

// Languages of a registered list and the structure expected from them; current is the 1-based
// position in the list, or 0 when the platform language is not there.
struct LanguageCase {
  const char* what;
  std::vector<std::string> languages;  // of the registered list
  const char* platform_lang;           // null: no variable
  std::vector<std::string> strings;
  UINT8 current;
};

// In the Chinese case both scripts publish as "zhCA" yet the current one must be 3, not 2, so the
// match has to be made on the full name and not on the abbreviation.
const LanguageCase kLanguageCases[] = {
    {"three languages, the second current", {"en-US", "ja-JP", "fr-FR"}, "ja-JP", {"enUS", "jaJP", "frFR"}, 2},
    {"both Chinese scripts abbreviate to zhCA", {"en-US", "zh-CHT", "zh-CHS"}, "zh-CHS", {"enUS", "zhCA", "zhCA"}, 3},
    {"a language outside the map stays as it is", {"en-US", "de-DE"}, "de-DE", {"enUS", "de-DE"}, 2},
    {"the current language not in the list", {"en-US", "fr-FR"}, "ko-KR", {"enUS", "frFR"}, 0},
    {"no PlatformLang reads as en-US", {"fr-FR", "en-US"}, nullptr, {"frFR", "enUS"}, 2},
};

class BiosLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(BiosLanguage, InstallableAndCurrentLanguages) {
  const LanguageCase& c = GetParam();
  PlatformDataBoot boot({}, false);
  std::vector<std::pair<std::string, std::vector<std::u16string>>> packages;
  // One text per package is enough here, since the expected strings come from the language names
  // and not from the package texts.
  for (const std::string& language : c.languages) packages.push_back({language, {u"name"}});
  // The list must be registered before the builder asks for it, so that the builder describes
  // these languages and not the driver's own seven.
  boot.RegisterSmbiosStrings(packages);
  if (c.platform_lang != nullptr) boot.SetPlatformLang(c.platform_lang);
  boot.UseDriverTables();
  const UINT8 language[22] = {0x0D, 0x16, 0x00, 0x00, 0x01, 0x01};
  std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
  UINTN size = 0;
  ASSERT_EQ(platformdata::BuildBiosLanguage(13, language, buffer.data(), &size), EFI_SUCCESS);
  // Byte 4 is the number of installable languages and byte 21 the current one; the template leaves
  // byte 21 zero, so a nonzero value is the builder's work.
  EXPECT_EQ(buffer[4], c.strings.size()) << c.what;
  EXPECT_EQ(buffer[5], 1) << c.what;
  EXPECT_EQ(buffer[21], c.current) << c.what;
  EXPECT_EQ(Strings(buffer, size), c.strings) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BiosLanguage, ::testing::ValuesIn(kLanguageCases),
                         CaseName<::testing::TestParamInfo<LanguageCase>>);

TEST(BuildBaseBoard, ContainedHandlesMoveTheTexts) {
  PlatformDataBoot boot({}, false);
  boot.UseDriverTables();
  // Byte 14 counts two contained handles of 2 bytes each, starting at byte 15. The length
  // therefore grows from the template's 17 to 15 + 2 * 2 = 19, and the texts start at byte 19.
  const UINT8 board[] = {0x02, 0x11, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                         0x09, 0x06, 0x00, 0x00, 0x0A, 0x02, 0x34, 0x12};
  std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
  UINTN size = 0;
  ASSERT_EQ(platformdata::BuildBaseBoard(2, board, buffer.data(), &size), EFI_SUCCESS);
  EXPECT_EQ(buffer[1], 19);
  // Handles are little-endian, so 0x1234 begins with its low byte.
  EXPECT_EQ(buffer[15], 0x34);  // the first contained handle
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 19)), "Corvane Technologies Ltd.");
  // The template refers to six texts: numbers 1 to 5 in bytes 4 to 8, and number 6 in byte 10.
  EXPECT_EQ(Strings(buffer, size).size(), 6u);
}

// Contained elements are 3 bytes each: two of them move the SKU number's
// string field to byte 27 and the texts to byte 28.
TEST(BuildChassis, ContainedElementsMoveTheSkuAndTheTexts) {
  PlatformDataBoot boot({}, false);
  boot.UseDriverTables();
  // Byte 19 counts two elements and byte 20 gives their size of 3, so the elements end at 21 + 2 *
  // 3 = 27. The template itself is laid out for one element, with its SKU number, 5, at byte 24;
  // the builder has to carry that number over to its new place.
  const UINT8 chassis[] = {0x03, 0x19, 0x00, 0x00, 0x01, 0x09, 0x02, 0x03, 0x04, 0x03, 0x03, 0x01, 0x01,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x91, 0x00, 0x00, 0x05};
  std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
  UINTN size = 0;
  ASSERT_EQ(platformdata::BuildChassis(3, chassis, buffer.data(), &size), EFI_SUCCESS);
  EXPECT_EQ(buffer[1], 28);
  EXPECT_EQ(buffer[21], 0x91);  // the first contained element
  EXPECT_EQ(buffer[27], 5);     // SKU number: the fifth text
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 28)), "Corvane Technologies Ltd.");
  const std::vector<std::string> strings = Strings(buffer, size);
  ASSERT_EQ(strings.size(), 5u);
  EXPECT_EQ(strings[4], "System SKUNumber");
}

// Each null case leaves the other arguments valid, so the refusal can only come from the one
// pointer. The last call has good pointers but asks for type 1 from the builder of type 0.
TEST(Builders, RefuseNullArgumentsAndAnotherType) {
  PlatformDataBoot boot({}, false);
  boot.UseDriverTables();
  const UINT8 bios[24] = {0x00, 0x18};
  std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
  UINTN size = 0;
  EXPECT_EQ(platformdata::BuildBiosInformation(0, nullptr, buffer.data(), &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platformdata::BuildBiosInformation(0, bios, nullptr, &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platformdata::BuildBiosInformation(0, bios, buffer.data(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(platformdata::BuildBiosInformation(1, bios, buffer.data(), &size), EFI_UNSUPPORTED);
}

// A text the language lacks is published as "no string", and the texts
// after it keep the string-set whole.
TEST(Builders, MissingTextBecomesStringNumberZero) {
  PlatformDataBoot boot({}, false);
  // The vector index is the string id minus one, so the texts for ids 73 to 78 sit at 72 to 77.
  // The ids before them are filled with empty texts only to keep that numbering.
  std::vector<std::u16string> texts(78, u"");
  texts[72] = u"Maker";   // 73
  texts[73] = u"";        // 74: missing product name
  texts[74] = u"0.1";     // 75
  texts[75] = u"SN";      // 76
  texts[76] = u"SKU";     // 77
  texts[77] = u"Family";  // 78
  boot.RegisterSmbiosStrings({{"en-US", texts}});
  boot.UseDriverTables();
  UINT8 system[27] = {0x01, 0x1B, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
  // Byte 24 is the wake-up type, byte 25 the SKU number's string field and byte 26 the family's.
  system[24] = 6;
  system[25] = 5;
  system[26] = 6;
  std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
  UINTN size = 0;
  ASSERT_EQ(platformdata::BuildSystemInformation(1, system, buffer.data(), &size), EFI_SUCCESS);
  // Dropping the empty product name renumbers what follows: the version moves from 3 to 2 and the
  // family from 6 to 5. Keeping the old numbers would make each later field point at the wrong
  // text.
  EXPECT_EQ(buffer[4], 1);
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(buffer[6], 2);
  EXPECT_EQ(buffer[26], 5);
  EXPECT_EQ(Strings(buffer, size), (std::vector<std::string>{"Maker", "0.1", "SN", "SKU", "Family"}));
  // The sum is the formatted part of 27 bytes, the five texts each with its terminator, and one
  // more zero that closes the set: 52 bytes.
  EXPECT_EQ(size, 27u + 6 + 4 + 3 + 4 + 7 + 1);
}

TEST(BuildSystemInformation, WakeUpTypeFromTheHob) {
  struct Case {
    bool hob;
    std::vector<UINT8> data;
    UINT8 expected;
  };
  // The data is read as a little-endian 32-bit value. The last case is 256, whose low byte is 0;
  // expecting the stored 6 shows that the range must be checked before the value is narrowed to a
  // byte.
  const Case cases[] = {
      {false, {}, 6},                  // no HOB: the stored power switch
      {true, {8, 0, 0, 0}, 8},         // AC power restored
      {true, {}, 6},                   // a HOB without data
      {true, {0x00, 0x01, 0, 0}, 6},   // 256 is no wake-up type
  };
  for (const Case& c : cases) {
    // Each case gets a new platform, so a HOB added for one cannot answer for the next.
    PlatformDataBoot boot({}, false);
    if (c.hob) boot.platform.Hobs().AddGuidHob(emulator::kWakeUpTypeHobGuid, c.data.data(), c.data.size());
    boot.UseDriverTables();
    UINT8 system[27] = {0x01, 0x1B};
    system[24] = 6;
    std::vector<UINT8> buffer(kSmbiosWorkBufferSize);
    UINTN size = 0;
    ASSERT_EQ(platformdata::BuildSystemInformation(1, system, buffer.data(), &size), EFI_SUCCESS);
    EXPECT_EQ(buffer[24], c.expected) << c.data.size();
  }
}

TEST(MeasureTemplate, WholeStructureOrRefused) {
  // A structure without texts still ends in two zeros, so 11 formatted bytes measure as 13.
  const UINT8 boot_information[] = {0x20, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  UINTN size = 0;
  EXPECT_TRUE(platformdata::MeasureTemplate(boot_information, sizeof boot_information, &size));
  EXPECT_EQ(size, 13u);
  // The size is 5 formatted bytes, "ab" with its terminator and the closing zero, 9 in all; the
  // 0xEE behind them must not be counted.
  const UINT8 with_strings[] = {0x0B, 0x05, 0, 0, 0x01, 'a', 'b', 0, 0, 0xEE};
  EXPECT_TRUE(platformdata::MeasureTemplate(with_strings, sizeof with_strings, &size));
  EXPECT_EQ(size, 9u);
  // The array ends after a single zero, so the pair that closes a string set is never found.
  const UINT8 unterminated[] = {0x0B, 0x05, 0, 0, 0x01, 'a', 'b', 0};
  EXPECT_FALSE(platformdata::MeasureTemplate(unterminated, sizeof unterminated, &size));
  // The closing pair does exist inside this array, but only past the work buffer's size. The
  // refusal therefore comes from that limit and not from reaching the end of the data.
  std::vector<UINT8> huge(2 * kSmbiosWorkBufferSize, 'x');
  huge[0] = 0x0B;
  huge[1] = 0x05;
  huge[kSmbiosWorkBufferSize + 10] = 0;
  huge[kSmbiosWorkBufferSize + 11] = 0;
  EXPECT_FALSE(platformdata::MeasureTemplate(huge.data(), huge.size(), &size)) << "beyond the work buffer";
}

TEST(PublishSmbiosTemplateRows, AddsRowsOnceAndSkipsRefusedOnes) {
  PlatformDataBoot boot({}, false);
  boot.UseDriverTables();
  // The zeros at bytes 2 and 3 belong to the 5-byte formatted part and do not close anything;
  // behind it there is only one letter.
  const UINT8 unterminated[] = {0x0B, 0x05, 0, 0, 0x01, 'a'};
  const UINT8 boot_information[] = {0x20, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const UINT8 chassis[25] = {0x03, 0x19};  // its builder needs the strings, which exist
  // No row count is passed to the publication, so the row without a template has to close the
  // table. Rows with a null builder are published as stored.
  platformdata::SMBIOS_TEMPLATE_ROW rows[] = {
      {11, unterminated, nullptr, 0, sizeof unterminated},
      {32, boot_information, nullptr, 0, sizeof boot_information},
      {3, chassis, platformdata::BuildChassis, 0, sizeof chassis},
      {0, nullptr, nullptr, 0, 0},
  };
  EFI_SMBIOS_PROTOCOL* smbios = boot.services.Smbios().Protocol();
  ASSERT_EQ(platformdata::PublishSmbiosTemplateRows(smbios, rows), EFI_SUCCESS);
  // The second call finds the published rows marked in Added and skips them, so the number of
  // structures stays at 2.
  ASSERT_EQ(platformdata::PublishSmbiosTemplateRows(smbios, rows), EFI_SUCCESS);
  const auto& structures = boot.services.Smbios().Structures();
  ASSERT_EQ(structures.size(), 2u);
  // With no builder the 13 template bytes arrive unchanged, and they come first because the
  // refused row before them added nothing.
  EXPECT_EQ(structures[0].bytes, std::vector<UINT8>(boot_information, boot_information + 13));
  EXPECT_EQ(structures[1].Type(), 3);
  // A refused row stays unmarked although the call as a whole succeeded.
  EXPECT_EQ(rows[0].Added, 0);
  EXPECT_EQ(rows[1].Added, 1);
}

TEST(PublishSmbiosTemplateRows, FailingBuilderAddsNothing) {
  PlatformDataBoot boot({.hii = false}, false);  // the chassis builder needs the strings
  boot.UseDriverTables();
  const UINT8 chassis[25] = {0x03, 0x19};
  platformdata::SMBIOS_TEMPLATE_ROW rows[] = {
      {3, chassis, platformdata::BuildChassis, 0, sizeof chassis},
      {0, nullptr, nullptr, 0, 0},
  };
  // A failing builder costs only its own row: the call still reports success, and the check below
  // shows that no partial structure was added.
  ASSERT_EQ(platformdata::PublishSmbiosTemplateRows(boot.services.Smbios().Protocol(), rows), EFI_SUCCESS);
  EXPECT_TRUE(boot.services.Smbios().Structures().empty());
}

}  // namespace
}  // namespace platformdata_test
