// The texts of the SMBIOS string package and the packages made from them.
//
// "en-US" defines every id; each other language defines id 1, its own name,
// and skips the rest with one EFI_HII_SIBT_SKIP2 block, so those ids fall back
// to "en-US" when read.
#include "smbios/string_package.h"

#include "smbios/board_data.h"
#include "smbios/smbios_string_ids.h"

namespace platformdata {
namespace {

// The index is the id minus 1, because the package stores no ids and HII counts its string blocks
// from 1. Inserting or removing a text shifts the ids after it, and then the constants in
// smbios_string_ids.h and the numbers in the template table point to wrong texts.
constexpr const CHAR16* kEnglishTexts[] = {
    u"English",                                        // 1 language name
    board::kBiosVersion,                               // 2
    board::kBiosReleaseDate,                           // 3
    u"Corvane Technologies Ltd.",                      // 4 BIOS vendor
    board::kBaseBoardManufacturer,                     // 5
    board::kBaseBoardProduct,                          // 6
    board::kBaseBoardVersion,                          // 7
    u"1",                                              // 8 base board serial number
    u"Base Board Asset Tag",                           // 9
    u"Part Component",                                 // 10 location in chassis
    board::kChassisManufacturer,                       // 11
    u"0.1",                                            // 12 chassis version
    u"serial#",                                        // 13
    u"Asset Tag",                                      // 14
    // 15-72: port connector designators, internal then external.
    u"None", u"Keyboard",                              // 15, 16
    u"None", u"Mouse",                                 // 17, 18
    u"None", u"COM 1",                                 // 19, 20
    u"None", u"USB3.0 - 1#/USB2.0 - 1#",               // 21, 22
    u"None", u"USB3.0 - 2#/USB2.0 - 2#",               // 23, 24
    u"None", u"USB3.0 - 3#/USB2.0 - 3#",               // 25, 26
    u"None", u"USB3.0 - 4#/USB2.0 - 4#",               // 27, 28
    u"None", u"USB2.0 - 5#",                           // 29, 30
    u"None", u"USB2.0 - 6#",                           // 31, 32
    u"None", u"USB2.0 - 7#",                           // 33, 34
    u"None", u"USB2.0 - 8#",                           // 35, 36
    u"None", u"USB2.0 - 9#",                           // 37, 38
    u"None", u"USB2.0 - 10#",                          // 39, 40
    u"None", u"USB2.0 - 11#",                          // 41, 42
    u"None", u"USB2.0 - 12#",                          // 43, 44
    u"None", u"USB2.0 - 13#",                          // 45, 46
    u"None", u"USB2.0 - 14#",                          // 47, 48
    u"None", u"Ethernet",                              // 49, 50
    u"None", u"PATA",                                  // 51, 52
    u"SATA Port 1 J8J1", u"None",                      // 53, 54
    u"SATA Port 2 J7G1", u"None",                      // 55, 56
    u"SATA Port 3(ODD) J9E7", u"None",                 // 57, 58
    u"None", u"eSATA Port 1 J6J1",                     // 59, 60
    u"None", u"eSATA Port 2 J7J1",                     // 61, 62
    u"None", u"SATA Port 6(Docking)",                  // 63, 64
    u"None", u"Inared",                                // 65, 66
    u"None", u"Serial-Digital-Video-Out",              // 67, 68
    u"None", u"Audio Line In",                         // 69, 70
    u"None", u"Audio Line Out",                        // 71, 72
    board::kSystemManufacturer,                        // 73
    board::kSystemProductName,                         // 74
    u"0.1",                                            // 75 system version
    u"System Serial Number",                           // 76
    u"System SKUNumber",                               // 77
    board::kSystemFamily,                              // 78
    u"",                                               // 79 system configuration option
    board::kOnboardVideo,                              // 80
    board::kOnboardNetwork,                            // 81
    board::kOnboardAudio,                              // 82
    board::kOemString,                                 // 83
    u"PEG Gen1/Gen2/Gen3 X16",                         // 84 slot designations
    u"PCI-Express 1 X1",                               // 85
    u"PCI-Express 2 X1",                               // 86
    u"PCI-Express 3 X1",                               // 87
    u"PCI-Express 4 X1",                               // 88
    u"PCI-Express 5 X4",                               // 89
    u"PCI-Express 6 X1",                               // 90
    u"PCI-Express 7 X1",                               // 91
    u"PCI-Express 8 X1",                               // 92
    u"Rear",                                           // 93 battery location
    board::kBatteryManufacturer,                       // 94
    u"2008",                                           // 95 manufacture date
    u"1.0",                                            // 96 serial number
    u"Smart Battery",                                  // 97 device name
    u"V1.0",                                           // 98 SBDS version
    u"Lithium-Ion",                                    // 99 SBDS chemistry
    u"TBD by ODM", u"TBD by ODM", u"TBD by ODM",       // 100-102 reserved
    u"TBD by ODM", u"TBD by ODM", u"TBD by ODM",       // 103-105 reserved
    u"1.0",                                            // 106 reserved
};
// Catches a missing or surplus text, but not two texts in swapped places.
static_assert(sizeof(kEnglishTexts) / sizeof(kEnglishTexts[0]) == kSmbiosStringCount);

// Counts 16-bit units without the terminator, at compile time: u"日本語" gives 3.
constexpr UINTN Length(const CHAR16* text) {
  UINTN n = 0;
  while (text[n] != 0) ++n;
  return n;
}
// The same for language codes: "en-US" gives 5, which makes its header 46 + 5 + 1 = 52 bytes.
constexpr UINTN Length(const CHAR8* text) {
  UINTN n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Header up to Language, then the tag and its zero.
constexpr UINTN HeaderSize(const CHAR8* language) { return 46 + Length(language) + 1; }

// Bytes of a package: header, one UCS-2 block per text, a SKIP2 block for
// `skipped` ids when there are any, and the end block.
constexpr UINTN PackageSize(const CHAR8* language, const CHAR16* const* texts, UINTN count, UINT16 skipped) {
  // Must add up exactly what BuildPackage writes. Too small a result fails to compile, as the
  // constant evaluation would write past the array; too large a one compiles and leaves stray
  // zeros behind the end block. For "fr-FR" the sum is 52 + 19 + 3 + 1 = 75.
  UINTN size = HeaderSize(language);
  // One tag byte, then two bytes for each character and the terminator: u"English" takes 1 + 2 * 8
  // = 17.
  for (UINTN i = 0; i < count; ++i) size += 1 + 2 * (Length(texts[i]) + 1);
  // The tag and a 16-bit count.
  if (skipped != 0) size += 3;
  return size + 1;
}

// Lets BuildPackage return the finished bytes by value.
template <UINTN N>
struct PackageBytes {
  UINT8 Bytes[N];
};

// Writes the package front to back. N is a template parameter because an array size must be a
// constant, and it has to come from PackageSize called with the same arguments.
template <UINTN N>
constexpr PackageBytes<N> BuildPackage(const CHAR8* language, const CHAR16* const* texts, UINTN count,
                                       UINT16 skipped) {
  PackageBytes<N> package{};
  UINTN at = 0;
  // Each write goes through this one and moves the position on, so the order of the calls below is
  // the layout of the package. Bits above the low eight are dropped.
  auto put8 = [&](UINTN value) { package.Bytes[at++] = static_cast<UINT8>(value); };
  // Low byte first, as HII data is little-endian; put32 keeps the same order by putting the low
  // half first.
  auto put16 = [&](UINTN value) {
    put8(value & 0xFF);
    put8((value >> 8) & 0xFF);
  };
  auto put32 = [&](UINTN value) {
    put16(value & 0xFFFF);
    put16((value >> 16) & 0xFFFF);
  };
  // The 46 bytes before the language code are a 4-byte package header, two 4-byte sizes, the
  // 32-byte window and the 2-byte language name id.
  const UINTN headerSize = HeaderSize(language);
  // A package of 75 bytes starts with 4B 00 00, and the type takes the fourth byte.
  put16(N & 0xFFFF);  // EFI_HII_PACKAGE_HEADER: Length (24 bits), Type
  put8((N >> 16) & 0xFF);
  put8(EFI_HII_PACKAGE_STRINGS);
  put32(headerSize);  // HdrSize
  put32(headerSize);  // StringInfoOffset: the blocks follow the header
  for (int i = 0; i < 16; ++i) put16(0);  // LanguageWindow
  // Every package names id 1 here, so the first text passed in must be the language's own name.
  put16(STR_MISC_LANGUAGE_NAME);
  // The code is ASCII, one byte per character, unlike the texts below.
  for (UINTN i = 0; language[i] != 0; ++i) put8(static_cast<UINT8>(language[i]));
  put8(0);
  // The position alone gives a text its id: the first block is id 1, the second id 2.
  for (UINTN i = 0; i < count; ++i) {
    put8(EFI_HII_SIBT_STRING_UCS2);
    for (UINTN c = 0; texts[i][c] != 0; ++c) put16(texts[i][c]);
    put16(0);
  }
  // Moves the id counter on without defining texts. A name-only package skips 105 ids, 2 to 106.
  if (skipped != 0) {
    put8(EFI_HII_SIBT_SKIP2);
    put16(skipped);
  }
  put8(EFI_HII_SIBT_END);
  return package;
}

// A language that names itself (id 1) and skips every other id.
struct NameOnlyLanguage {
  const CHAR8* Language;
  const CHAR16* Name;
};

// The text count and the skip count must be the same as in BuildNameOnlyPackage, or N would not
// match the bytes written.
constexpr UINTN NameOnlySize(const NameOnlyLanguage& language) {
  const CHAR16* texts[] = {language.Name};
  return PackageSize(language.Language, texts, 1, kSmbiosStringCount - 1);
}

template <UINTN N>
constexpr PackageBytes<N> BuildNameOnlyPackage(const NameOnlyLanguage& language) {
  // The local array can go away on return, since BuildPackage copies the characters and keeps no
  // pointer.
  const CHAR16* texts[] = {language.Name};
  return BuildPackage<N>(language.Language, texts, 1, kSmbiosStringCount - 1);
}

constexpr NameOnlyLanguage kFrenchName{"fr-FR", u"Français"};
// Each of the three characters is one 16-bit unit, so the text block takes 1 + 2 * 4 = 9 bytes.
constexpr NameOnlyLanguage kJapaneseName{"ja-JP", u"日本語"};
constexpr NameOnlyLanguage kKoreanName{"ko-KR", u"한국말"};
// A six-letter code makes the header 53 bytes, one more than for the five-letter codes.
constexpr NameOnlyLanguage kTraditionalChineseName{"zh-CHT", u"繁體中文"};
constexpr NameOnlyLanguage kSimplifiedChineseName{"zh-CHS", u"简体中文"};
constexpr NameOnlyLanguage kRussianName{"ru-RU", u"русский"};

// The arguments appear twice, once to compute the size and once to fill it, and must stay the same
// in both places. Nothing is skipped, so there is no SKIP2 block.
constexpr auto kEnglish = BuildPackage<PackageSize("en-US", kEnglishTexts, kSmbiosStringCount, 0)>(
    "en-US", kEnglishTexts, kSmbiosStringCount, 0);
constexpr auto kFrench = BuildNameOnlyPackage<NameOnlySize(kFrenchName)>(kFrenchName);
constexpr auto kJapanese = BuildNameOnlyPackage<NameOnlySize(kJapaneseName)>(kJapaneseName);
constexpr auto kKorean = BuildNameOnlyPackage<NameOnlySize(kKoreanName)>(kKoreanName);
constexpr auto kTraditionalChinese =
    BuildNameOnlyPackage<NameOnlySize(kTraditionalChineseName)>(kTraditionalChineseName);
constexpr auto kSimplifiedChinese =
    BuildNameOnlyPackage<NameOnlySize(kSimplifiedChineseName)>(kSimplifiedChineseName);
constexpr auto kRussian = BuildNameOnlyPackage<NameOnlySize(kRussianName)>(kRussianName);

// Keeps a pointer into the package, so the argument must outlive the view; the packages above have
// static storage.
template <UINTN N>
constexpr StringPackage View(const PackageBytes<N>& package) {
  return {package.Bytes, static_cast<UINT32>(N)};
}

}  // namespace

// English has to stay first: ReadString falls back to the list's first language, and English is
// the one that defines every id. RegisterSmbiosPackageList copies the packages in this order.
const StringPackage kSmbiosStringPackages[kSmbiosStringPackageCount] = {
    View(kEnglish),           View(kFrench),           View(kJapanese), View(kKorean),
    View(kTraditionalChinese), View(kSimplifiedChinese), View(kRussian),
};

}  // namespace platformdata
