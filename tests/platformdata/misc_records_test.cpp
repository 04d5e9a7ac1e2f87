// The data-hub records of a boot: headers, instances, the handlers'
// completions, and the BIOS version file.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "emulator/services/bios_version_file.h"
#include "emulator/services/data_hub_text.h"
#include "smbios/misc_record_handlers.h"
#include "smbios/misc_record_publication.h"
#include "smbios/string_package.h"
#include "tests/platformdata/platform_data_boot.h"
#include "uefi/framework/firmware_volume.h"

namespace platformdata_test {
namespace {

// An owned copy of one logged record, split where the subclass header ends, so that body offsets
// in the tests count from 0 after the header.
struct Record {
  EFI_SUBCLASS_TYPE1_HEADER header;
  std::vector<UINT8> body;
};

// Keeps the order of logging, so an index into the result is the record's place in the hub. Each
// record must hold at least a full header; one with nothing more gives an empty body.
std::vector<Record> Records(const emulator::DataHub& hub) {
  std::vector<Record> records;
  for (const auto& logged : hub.Records()) {
    Record r{};
    // Copied rather than cast, so the logged bytes need no particular alignment.
    std::memcpy(&r.header, logged->Data(), sizeof r.header);
    r.body.assign(logged->Data() + sizeof r.header, logged->Data() + logged->DataSize());
    records.push_back(std::move(r));
  }
  return records;
}

// Reads a little-endian value: bytes 0x14, 0x00 give 20. The body must reach at least to `at` + 2,
// as nothing is checked here.
UINT16 U16(const std::vector<UINT8>& body, size_t at) { return static_cast<UINT16>(body[at] | (body[at + 1] << 8)); }

TEST(MiscRecords, EveryRowLoggedOnceWithItsHeader) {
  PlatformDataBoot boot;
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  // An ASSERT, because the rows below index up to 40 without a further check.
  ASSERT_EQ(boot.services.Hub().Records().size(), 41u);
  for (const auto& logged : boot.services.Hub().Records()) {
    const EFI_DATA_RECORD_HEADER& h = logged->Header();
    EXPECT_EQ(h.DataRecordGuid, EFI_MISC_SUBCLASS_GUID);
    EXPECT_EQ(h.ProducerName, platformdata::SMBIOS_STRING_PACKAGE_LIST_GUID);
    EXPECT_EQ(h.DataRecordClass, EFI_DATA_RECORD_CLASS_DATA);
  }
  // One expected record. `index` counts from 0 in logging order, and the table samples the ends of
  // longer runs: from index 14, sub-instance 1, to index 34, sub-instance 21, there are 34 - 14 =
  // 20 steps.
  struct Row {
    size_t index;
    UINT16 instance, sub_instance;
    UINT32 record_type;
    size_t body_size;
  };
  // Body sizes as the handlers left them: connector paths of 34 (keyboard,
  // network), 4 (USB: end node alone) and 22 (SATA) bytes; on-board device
  // paths of 22 bytes.
  const Row rows[] = {
      {0, 1, 1, 2, 38},    {1, 2, 1, 3, 32},    {2, 3, 1, 4, 64},    {3, 4, 1, 5, 84},    {4, 5, 1, 26, 13},
      {5, 6, 1, 11, 8},    {6, 7, 1, 10, 2},    {7, 8, 1, 8, 28},    {8, 8, 2, 8, 28},    {9, 9, 1, 9, 2},
      {10, 10, 1, 6, 50},  {11, 10, 2, 6, 50},  {12, 10, 3, 6, 50},  {13, 11, 1, 16, 34}, {14, 12, 1, 6, 20},
      {27, 12, 14, 6, 20}, {28, 12, 15, 6, 50}, {29, 12, 16, 6, 38}, {34, 12, 21, 6, 38}, {35, 13, 1, 7, 32},
      {40, 13, 6, 7, 32},
  };
  const std::vector<Record> records = Records(boot.services.Hub());
  for (const Row& row : rows) {
    const Record& r = records[row.index];
    EXPECT_EQ(r.header.Version, 0x100u) << row.index;
    EXPECT_EQ(r.header.HeaderSize, 16u) << row.index;
    // The instance follows runs of one type, not the type itself. Type 6 fills indexes 10 to 12 as
    // instance 10; the type 16 record at 13 takes 11, so type 6 resumes at 14 as instance 12 with
    // its sub-instance back at 1.
    EXPECT_EQ(r.header.Instance, row.instance) << row.index;
    EXPECT_EQ(r.header.SubInstance, row.sub_instance) << row.index;
    EXPECT_EQ(r.header.RecordType, row.record_type) << row.index;
    // Connector bodies are 16 fixed bytes plus the path: 16 + 34 = 50, 16 + 4 = 20, 16 + 22 = 38.
    // On-board devices have 10 fixed bytes: 10 + 22 = 32.
    EXPECT_EQ(r.body.size(), row.body_size) << row.index;
  }
  // The keyboard path fills the room exactly; a USB connector gets the end node.
  const UINT8 keyboard_path[] = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00,
                                 0x01, 0x01, 0x06, 0x00, 0x00, 0x1F, 0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41,
                                 0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  // The path starts at body offset 16. Its nodes take 12 (ACPI), 6 (PCI), 12 (ACPI) and 4 (end)
  // bytes, 34 in all.
  EXPECT_EQ(std::vector<UINT8>(records[10].body.begin() + 16, records[10].body.end()),
            std::vector<UINT8>(keyboard_path, keyboard_path + sizeof keyboard_path));
  EXPECT_EQ(std::vector<UINT8>(records[14].body.begin() + 16, records[14].body.end()),
            (std::vector<UINT8>{0x7F, 0xFF, 0x04, 0x00}));
  // BIOS device size 3 x 2^20; base board version text.
  EXPECT_EQ(U16(records[0].body, 14), 3);
  // The size is a value and an exponent of two, at offsets 14 and 16: 3 x 2^20 = 3145728 bytes.
  EXPECT_EQ(U16(records[0].body, 16), 20);
  EFI_HII_HANDLE handle = boot.services.Hii().Handles().front();
  // Records carry string numbers, not text, so the text has to be read from the HII database.
  EXPECT_EQ(*boot.services.Hii().String(handle, 7, "en-US"), u"FAB-0");
}

TEST(MiscRecords, InstancesFollowRunsOfRecordNumbers) {
  PlatformDataBoot boot({}, false);
  boot.UseDriverTables();
  // Number 9 comes back after 10 to show that a run, once broken, is not continued. With both
  // pointers null, each row gives only its number and a body size of 2.
  platformdata::MISC_RECORD_ROW rows[] = {
      {9, 2, nullptr, nullptr}, {9, 2, nullptr, nullptr}, {10, 2, nullptr, nullptr},
      {9, 2, nullptr, nullptr}, {9, 2, nullptr, nullptr}, {9, 2, nullptr, nullptr},
  };
  ASSERT_EQ(platformdata::LogMiscRecordRows(boot.services.Hub().Protocol(), rows, 6), EFI_SUCCESS);
  const std::vector<Record> records = Records(boot.services.Hub());
  // Traced: 9, 9 give {1,1}, {1,2}; 10 opens instance 2; the next 9 opens instance 3 rather than
  // going on at {1,3}.
  const std::pair<UINT16, UINT16> expected[] = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {3, 2}, {3, 3}};
  ASSERT_EQ(records.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(records[i].header.Instance, expected[i].first) << i;
    EXPECT_EQ(records[i].header.SubInstance, expected[i].second) << i;
    EXPECT_EQ(records[i].body, (std::vector<UINT8>{0, 0})) << "no data: zero-filled";
  }
}

// `current` is the language's place in the installed list, counted from 1. A null `platform_lang`
// leaves the variable unset.
struct LanguageRecordCase {
  const char* what;
  const char* platform_lang;
  UINT16 current;
};

// Expected places follow the list en, fr, ja, ko, zh, zh, ru. Entries differ in length (en-US has
// five letters and signs, zh-CHT six), so a place worked out from a fixed width would go wrong
// from the sixth entry on. de-DE expects 1, the same value as with no variable.
const LanguageRecordCase kLanguageRecordCases[] = {
    {"no PlatformLang", nullptr, 1},
    {"fr-FR", "fr-FR", 2},
    {"another case of letters", "KO-kr", 4},
    {"zh-CHS after the six-letter zh-CHT", "zh-CHS", 6},
    {"ru-RU at the end", "ru-RU", 7},
    {"not in the list keeps the stored value", "de-DE", 1},
};

class LanguageRecord : public ::testing::TestWithParam<LanguageRecordCase> {};

TEST_P(LanguageRecord, CountAndCurrentLanguage) {
  const LanguageRecordCase& c = GetParam();
  PlatformDataBoot boot;
  // Must come before the driver starts, since the language record is completed and logged during
  // start-up.
  if (c.platform_lang != nullptr) boot.SetPlatformLang(c.platform_lang);
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  const Record record = Records(boot.services.Hub())[5];
  ASSERT_EQ(record.header.RecordType, 11u);
  // The count stands at offset 0 and the current language at offset 6, the last two bytes of the
  // 8-byte body.
  EXPECT_EQ(U16(record.body, 0), 7) << c.what;
  EXPECT_EQ(U16(record.body, 6), c.current) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageRecord, ::testing::ValuesIn(kLanguageRecordCases),
                         CaseName<::testing::TestParamInfo<LanguageRecordCase>>);

// `record` is the number the handler accepts. `zero_size_refused` is false where the test makes no
// claim about size 0; the zero-size call is then skipped.
struct HandlerCase {
  const char* what;
  platformdata::MISC_RECORD_HANDLER handler;
  UINT16 record;
  bool zero_size_refused;
};

const HandlerCase kHandlerCases[] = {
    {"BIOS vendor", platformdata::CompleteBiosVendorRecord, 2, true},
    {"system", platformdata::CompleteSystemRecord, 3, false},
    {"base board", platformdata::CompleteBaseBoardRecord, 4, false},
    {"port connector", platformdata::CompletePortConnectorRecord, 6, true},
    {"on-board device", platformdata::CompleteOnboardDeviceRecord, 8, false},
    {"installable languages", platformdata::CompleteLanguageRecord, 11, true},
};

// Printed as its description, so the test names stay the same from build to build.
void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.what; }

class RecordHandler : public ::testing::TestWithParam<HandlerCase> {};

// Refused calls leave the alternation alone: the first good call still asks
// for the body to be logged, the next one says it is done.
TEST_P(RecordHandler, RefusesBadCallsThenAlternates) {
  const HandlerCase& c = GetParam();
  PlatformDataBoot boot;
  boot.UseDriverTables();
  // Sized to the full capacity rather than to the 50 bytes announced, because a handler may write
  // a body longer than the one it was given, such as a connector with its device path.
  std::vector<UINT8> body(platformdata::kMiscRecordBodyCapacity);
  UINT32 size = 50;
  UINT32 zero = 0;
  // 7 is neither of the two answers, so finding it unchanged after the bad calls shows that none
  // of them wrote the flag.
  UINT8 log = 7;
  EXPECT_EQ(c.handler(c.record, nullptr, body.data(), &log), EFI_INVALID_PARAMETER) << c.what;
  EXPECT_EQ(c.handler(c.record, &size, nullptr, &log), EFI_INVALID_PARAMETER) << c.what;
  EXPECT_EQ(c.handler(c.record, &size, body.data(), nullptr), EFI_INVALID_PARAMETER) << c.what;
  // All pointers are good here, so only the record number can cause the refusal, and it has a
  // status of its own.
  EXPECT_EQ(c.handler(static_cast<UINT16>(c.record + 1), &size, body.data(), &log), EFI_UNSUPPORTED) << c.what;
  if (c.zero_size_refused) EXPECT_EQ(c.handler(c.record, &zero, body.data(), &log), EFI_INVALID_PARAMETER) << c.what;
  EXPECT_EQ(log, 7) << c.what;
  ASSERT_EQ(c.handler(c.record, &size, body.data(), &log), EFI_SUCCESS) << c.what;
  EXPECT_EQ(log, 1) << c.what;
  // The handler remembers between calls that it has asked for logging. This second call answers 0,
  // which ends the round.
  ASSERT_EQ(c.handler(c.record, &size, body.data(), &log), EFI_SUCCESS) << c.what;
  EXPECT_EQ(log, 0) << c.what;
  // The handler may have changed the size to that of the completed body, so it is set again before
  // a new round.
  size = 50;
  ASSERT_EQ(c.handler(c.record, &size, body.data(), &log), EFI_SUCCESS) << c.what;
  EXPECT_EQ(log, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordHandler, ::testing::ValuesIn(kHandlerCases),
                         CaseName<::testing::TestParamInfo<HandlerCase>>);

std::vector<UINT8> SectionOf(std::u16string_view id) { return emulator::BiosVersionSection(id); }

// With `volume` false no volume is added and `section` goes unused. `version` and `date` are the
// texts expected in the string package afterwards.
struct BiosFileCase {
  const char* what;
  bool volume;
  std::vector<UINT8> section;
  std::u16string version;
  std::u16string date;
};

// Works on its own copy. resize cuts the section or, when `size` is larger, pads it with zero
// bytes.
std::vector<UINT8> Truncated(std::vector<UINT8> section, size_t size) {
  section.resize(size);
  return section;
}

// The date comes from the digits after the last dot: 2406101530 gives 06/10/24. The built-in texts
// have a four-digit year, so a fallback can't be mistaken for a date read from the file. 62 bytes
// is one UTF-16 character short of the 64 that hold the date, and there the built-in version stays
// too: both texts change or neither does.
const BiosFileCase kBiosFileCases[] = {
    {"the reference file", true, SectionOf(emulator::kReferenceBiosId), u"CVPC1000.86C.0043.R01.2406101530",
     u"06/10/24"},
    {"no volume holds the file", false, {}, u"CVPC1000.86C.0042.R01.2405171200", u"05/17/2024"},
    {"section too short for the date", true, Truncated(SectionOf(emulator::kReferenceBiosId), 62),
     u"CVPC1000.86C.0042.R01.2405171200", u"05/17/2024"},
    {"version text without terminator", true,
     Truncated(SectionOf(u"ABCDEFGH.86C.0001.X01.2501020304-LONGER-THAN-THE-SECTION"), 100),
     u"CVPC1000.86C.0042.R01.2405171200", u"05/17/2024"},
    // 64 bytes hold the date characters; zero ones give an empty date.
    {"a short version with zero date bytes", true, Truncated(SectionOf(u"V1"), 64), u"V1", u""},
};

class BiosVersionFile : public ::testing::TestWithParam<BiosFileCase> {};

TEST_P(BiosVersionFile, VersionAndDateIds) {
  const BiosFileCase& c = GetParam();
  // Built without the reference volume, so the version file found, if any, is the one from this
  // case.
  PlatformDataBoot boot({}, false);
  if (c.volume)
    boot.platform.Dxe().AddFirmwareVolume({emulator::kPlatformDataVolumeGuid, {emulator::BiosVersionFile(c.section)}});
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  EFI_HII_HANDLE handle = boot.services.Hii().Handles().front();
  // String 2 is the version and string 3 the date, either replaced from the file or left as built
  // in.
  EXPECT_EQ(*boot.services.Hii().String(handle, 2, "en-US"), c.version) << c.what;
  EXPECT_EQ(*boot.services.Hii().String(handle, 3, "en-US"), c.date) << c.what;
  const auto bios = boot.services.Smbios().OfType(0);
  ASSERT_EQ(bios.size(), 1u);
  // Narrowing each character is enough, as the version texts in the table are plain ASCII.
  std::string version(c.version.begin(), c.version.end());
  if (version.empty() || version[0] == 0) GTEST_SKIP();
  // Byte 5 of the BIOS structure holds the number of its version string. This shows the new text
  // reached the SMBIOS table as well as the string package.
  EXPECT_EQ(*bios[0]->String(bios[0]->bytes[5]), version) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, BiosVersionFile, ::testing::ValuesIn(kBiosFileCases),
                         CaseName<::testing::TestParamInfo<BiosFileCase>>);

// A Framework volume protocol answering for the file is asked before the PI ones.
EFI_STATUS EFIAPI FrameworkReadSection(EFI_FIRMWARE_VOLUME_PROTOCOL*, const EFI_GUID* name, EFI_SECTION_TYPE type,
                                       UINTN instance, VOID** buffer, UINTN* size, UINT32* authentication) {
  // Answers for the first raw section of the version file alone, so other reads through this
  // protocol find nothing.
  if (!(*name == emulator::kBiosVersionFileGuid) || type != EFI_SECTION_RAW || instance != 0) return EFI_NOT_FOUND;
  const std::vector<UINT8> section = emulator::BiosVersionSection(u"FRAMEWRK.86C.0007.R01.2301311200");
  *buffer = emulator::AllocateCopyPool(section.data(), section.size());
  *size = section.size();
  *authentication = 0;
  // The caller receives a pool copy to own, since the local section is gone on return.
  return EFI_SUCCESS;
}

TEST(BiosVersionFile, FrameworkVolumeFirst) {
  PlatformDataBoot boot;  // the reference volume carries FV2 only
  // Zeroed, with only ReadSection filled in: the driver can call no other member of this protocol
  // here.
  EFI_FIRMWARE_VOLUME_PROTOCOL framework{};
  framework.ReadSection = FrameworkReadSection;
  // A null handle makes the install create a new one, so this protocol does not share a handle
  // with the reference volume.
  EFI_HANDLE handle = nullptr;
  boot.platform.BootServices()->InstallProtocolInterface(&handle, &EFI_FIRMWARE_VOLUME_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &framework);
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  EFI_HII_HANDLE strings = boot.services.Hii().Handles().front();
  // Both volumes can supply the file. Build 0007 instead of the reference file's 0043 shows which
  // one was used, and 230131 in the same text gives the date below.
  EXPECT_EQ(*boot.services.Hii().String(strings, 2, "en-US"), u"FRAMEWRK.86C.0007.R01.2301311200");
  EXPECT_EQ(*boot.services.Hii().String(strings, 3, "en-US"), u"01/31/23");
}

}  // namespace
}  // namespace platformdata_test

namespace platformdata_test {
namespace {

TEST(MiscRecords, DecodedTextShowsTheTextsAndPaths) {
  PlatformDataBoot boot;
  ASSERT_EQ(boot.StartDriver(), EFI_SUCCESS);
  // The HII database is passed along so that string numbers are shown with their texts.
  const std::string text = emulator::DescribeDataHubRecords(boot.services.Hub(), &boot.services.Hii());
  // Matched across lines, which ties the three strings to the BIOS vendor record and fixes their
  // order.
  EXPECT_NE(text.find("RecordType 2 (BIOS vendor)\n  Vendor: string 4 \"Corvane Technologies Ltd.\"\n"
                      "  Version: string 2 \"CVPC1000.86C.0043.R01.2406101530\"\n"
                      "  Release date: string 3 \"06/10/24\""),
            std::string::npos)
      << text;
  // The keyboard connector's path as text. Its first ACPI node, bytes D0 41 03 0A, is PNP0A03 and
  // prints as PciRoot; PCI bytes 00 1F are function 0 of device 0x1F.
  EXPECT_NE(text.find("Device path: PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)"), std::string::npos);
  EXPECT_NE(text.find("Device path: PciRoot(0x0)/Pci(0x1C,0x0)"), std::string::npos);
  // The text numbers records from 1, so the last of the 41 is index 40 in the hub.
  EXPECT_NE(text.find("Record 41: "), std::string::npos);
}

}  // namespace
}  // namespace platformdata_test
