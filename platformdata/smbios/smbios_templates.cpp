// The templates of the published SMBIOS structures, their rows, and the
// builder of each row. Builders use only the formatted area; the type 32
// template, which has no builder, carries its empty string-set.
#include "smbios/smbios_templates.h"

#include "smbios/connector_structures.h"
#include "smbios/misc_structures.h"
#include "smbios/system_structures.h"
#include "smbios/board_data.h"

namespace platformdata {
namespace {

// A function cannot return a plain array by value, so this wrapper lets the template be computed
// at compile time.
template <UINTN N>
struct TemplateBytes {
  UINT8 Bytes[N];
};

// The formatted area with the system UUID at offset 8.
constexpr TemplateBytes<27> SystemInformationTemplate() {
  // Type 1, length 0x1B (27), a zero handle, then string numbers 1 to 4 for manufacturer, product,
  // version and serial number. The bytes not listed start as zero and are filled below.
  TemplateBytes<27> t{{0x01, 0x1B, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}};
  const EFI_GUID& uuid = board::kSystemUuid;
  // The three integer fields of the UUID are stored low byte first: a Data1 of 0x11223344 gives 44
  // 33 22 11 at offsets 8 to 11.
  for (int i = 0; i < 4; ++i) t.Bytes[8 + i] = static_cast<UINT8>(uuid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) t.Bytes[12 + i] = static_cast<UINT8>(uuid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) t.Bytes[14 + i] = static_cast<UINT8>(uuid.Data3 >> (8 * i));
  // Data4 is already a byte array and keeps its order.
  for (int i = 0; i < 8; ++i) t.Bytes[16 + i] = uuid.Data4[i];
  t.Bytes[24] = 0x06;  // wake-up type: power switch
  // Offsets 25 and 26 hold string numbers 5 and 6, for the SKU number and the family.
  t.Bytes[25] = 0x05;
  t.Bytes[26] = 0x06;
  return t;
}

// The length 0x18 is 24 bytes. String numbers 1, 2 and 3 sit at offsets 4, 5 and 8, with the start
// segment between them: 00 E0 reads as 0xE000.
constexpr UINT8 kBiosInformation[] = {0x00, 0x18, 0x00, 0x00, 0x01, 0x02, 0x00, 0xE0, 0x03, 0xFF, 0x80, 0x98,
                                      0x09, 0xFC, 0x00, 0x00, 0x00, 0x00, 0x03, 0x0F, 0x00, 0x01, 0xFF, 0xFF};
constexpr auto kSystemInformation = SystemInformationTemplate();
// The string numbers run 1 to 5 from offset 4, and number 6, the location in the chassis, follows
// the feature flags at offset 10.
constexpr UINT8 kBaseBoard[] = {0x02, 0x11, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                0x09, 0x06, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00};
// String numbers 1 to 4 are interrupted by the chassis type at offset 5, so the version is at
// offset 6 and not directly behind the manufacturer.
constexpr UINT8 kChassis[] = {0x03, 0x19, 0x00, 0x00, 0x01, 0x09, 0x02, 0x03, 0x04, 0x03, 0x03, 0x01, 0x01,
                              0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05};
// Port connectors: internal reference, internal type, external reference, external type, port type.
constexpr UINT8 kKeyboardPort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0x00, 0x02, 0x0F, 0x0D};
// Same PS/2 connector as the keyboard; only the port type in the last byte differs, 0x0E for mouse
// against 0x0D.
constexpr UINT8 kMousePort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0x00, 0x02, 0x0F, 0x0E};
// A 9-pin male connector (0x08) outside, and port type 0x09 for a 16550A compatible serial port.
constexpr UINT8 kSerialPort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0xFF, 0x02, 0x08, 0x09};
// Shared by all fourteen USB rows; they differ only in the string ids given to Port.
constexpr UINT8 kUsbPort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0x00, 0x02, 0x12, 0x10};
// An RJ-45 connector (0x0B) outside, and port type 0x1F for network.
constexpr UINT8 kNetworkPort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0x00, 0x02, 0x0B, 0x1F};
// The connector type 0x22 stands in the internal field and the external one is 0, none. The
// external SATA template swaps the two and keeps port type 0x20.
constexpr UINT8 kSataPort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0x22, 0x02, 0x00, 0x20};
constexpr UINT8 kExternalSataPort[] = {0x08, 0x09, 0x00, 0x00, 0x01, 0x00, 0x02, 0x22, 0x20};
// Slots: designation, type, data bus width, current usage, length, slot id, characteristics, bus address.
constexpr UINT8 kPegSlot[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x0D, 0x03, 0x04,
                              0x00, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
// Slots 1 to 4 differ only in the slot id, a 16-bit value stored low byte first at offset 9. Width
// 0x08 is x1.
constexpr UINT8 kPcieSlot1[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x08, 0x03, 0x03,
                                0x01, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr UINT8 kPcieSlot2[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x08, 0x03, 0x03,
                                0x02, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr UINT8 kPcieSlot3[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x08, 0x03, 0x03,
                                0x03, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
constexpr UINT8 kPcieSlot4[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x08, 0x03, 0x03,
                                0x04, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
// Width 0x0A is x4, in agreement with the "X4" in the text of id 89 that this slot's row uses.
constexpr UINT8 kPcieSlot5[] = {0x09, 0x11, 0x00, 0x00, 0x01, 0xA5, 0x0A, 0x03, 0x03,
                                0x05, 0x00, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x00};
// Bit 7 of the device type marks the device as enabled: 0x83 is 0x80 plus 0x03 for video, and 0x87
// below is 0x80 plus 0x07 for sound.
constexpr UINT8 kOnboardVideo[] = {0x0A, 0x06, 0x00, 0x00, 0x83, 0x01};
constexpr UINT8 kOnboardAudio[] = {0x0A, 0x06, 0x00, 0x00, 0x87, 0x01};
constexpr UINT8 kOemStrings[] = {0x0B, 0x05, 0x00, 0x00, 0x01};
constexpr UINT8 kSystemOptions[] = {0x0C, 0x05, 0x00, 0x00, 0x00};
// One installable language at offset 4, then the flags, fifteen reserved bytes, and at offset 21
// the string number of the current language.
constexpr UINT8 kBiosLanguage[] = {0x0D, 0x16, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
// String numbers 1 to 5 are adjacent at offsets 4 to 8, but 6 and 7 stand apart among the numeric
// fields, at offsets 14 and 20.
constexpr UINT8 kPortableBattery[] = {0x16, 0x1A, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05,
                                      0x02, 0x00, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x00, 0x00,
                                      0x00, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00};
// System boot information: no errors; followed by the empty string-set.
constexpr UINT8 kSystemBootInformation[] = {0x20, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Every builder copies the formatted area its length byte gives, except the
// base board (17 bytes) and chassis (25 bytes) builders.
template <UINTN N>
constexpr bool FormattedAreaFits(const UINT8 (&t)[N], UINTN copied = 0) {
  // N >= 4 makes room for the type, length and handle, so that t[1] exists. The length byte must
  // not claim more than the array holds; copied is for builders that copy a fixed number of bytes
  // whatever the length byte says.
  return N >= 4 && t[1] <= N && copied <= N;
}
static_assert(FormattedAreaFits(kBiosInformation) && FormattedAreaFits(kSystemInformation.Bytes));
static_assert(FormattedAreaFits(kBaseBoard, 17) && FormattedAreaFits(kChassis, 25));
// Equality, not just a fit: the length byte is a literal while the array size comes from the
// template argument.
static_assert(kSystemInformation.Bytes[1] == sizeof kSystemInformation.Bytes);
static_assert(FormattedAreaFits(kPegSlot) && kPegSlot[1] == 17 && kBiosLanguage[1] == sizeof kBiosLanguage);
// The length byte covers 11 bytes; the two zeros of the string-set behind them make 13.
static_assert(kSystemBootInformation[1] + 2 == sizeof kSystemBootInformation);

// Takes the type from the template's first byte, so a row cannot disagree with its own template.
// TemplateSize is the array size and not the length byte, which for the type 32 row means 13 and
// not 11.
template <UINTN N>
constexpr SMBIOS_TEMPLATE_ROW Row(const UINT8 (&t)[N], SMBIOS_BUILDER builder) {
  return {t[0], t, builder, 0, static_cast<UINT16>(N)};
}

// SMBIOS_BUILDER has no parameter for string ids, so they are template arguments and each pair of
// ids gives a builder function of its own.
template <EFI_STRING_ID Internal, EFI_STRING_ID External, UINTN N>
constexpr SMBIOS_TEMPLATE_ROW Port(const UINT8 (&t)[N]) {
  return Row(t, BuildPortConnectorRow<Internal, External>);
}

// As with Port, the string id is fixed in the builder's type argument; a slot has just the
// designation.
template <EFI_STRING_ID Designation, UINTN N>
constexpr SMBIOS_TEMPLATE_ROW Slot(const UINT8 (&t)[N]) {
  return Row(t, BuildSystemSlotRow<Designation>);
}

}  // namespace

// Initialized at compile time but not const, because Added changes at run time. The row of nulls
// must stay last, since it ends the table. Row 40 does not end it: its builder is null but its
// template is not.
constinit SMBIOS_TEMPLATE_ROW SmbiosTemplateTable[] = {
    Row(kBiosInformation, BuildBiosInformation),                // 0
    Row(kSystemInformation.Bytes, BuildSystemInformation),      // 1
    Row(kBaseBoard, BuildBaseBoard),                            // 2
    Row(kChassis, BuildChassis),                                // 3
    Port<15, 16>(kKeyboardPort),                                // 4
    Port<17, 18>(kMousePort),                                   // 5
    Port<19, 20>(kSerialPort),                                  // 6
    Port<21, 22>(kUsbPort),                                     // 7
    Port<23, 24>(kUsbPort),                                     // 8
    Port<25, 26>(kUsbPort),                                     // 9
    Port<27, 28>(kUsbPort),                                     // 10
    Port<29, 30>(kUsbPort),                                     // 11
    Port<31, 32>(kUsbPort),                                     // 12
    Port<33, 34>(kUsbPort),                                     // 13
    Port<35, 36>(kUsbPort),                                     // 14
    Port<37, 38>(kUsbPort),                                     // 15
    Port<39, 40>(kUsbPort),                                     // 16
    Port<41, 42>(kUsbPort),                                     // 17
    Port<43, 44>(kUsbPort),                                     // 18
    Port<45, 46>(kUsbPort),                                     // 19
    Port<47, 48>(kUsbPort),                                     // 20
    Port<49, 50>(kNetworkPort),                                 // 21
    Port<53, 54>(kSataPort),                                    // 22
    Port<55, 56>(kSataPort),                                    // 23
    Port<57, 58>(kSataPort),                                    // 24
    Port<59, 60>(kExternalSataPort),                            // 25
    Port<61, 62>(kExternalSataPort),                            // 26
    Port<63, 64>(kExternalSataPort),                            // 27
    Slot<84>(kPegSlot),                                         // 28
    Slot<85>(kPcieSlot1),                                       // 29
    Slot<86>(kPcieSlot2),                                       // 30
    Slot<87>(kPcieSlot3),                                       // 31
    Slot<88>(kPcieSlot4),                                       // 32
    Slot<89>(kPcieSlot5),                                       // 33
    Row(kOnboardVideo, BuildOnboardDeviceRow<80>),              // 34
    Row(kOnboardAudio, BuildOnboardDeviceRow<82>),              // 35
    Row(kOemStrings, BuildOemStrings),                          // 36
    Row(kSystemOptions, BuildSystemOptions),                    // 37
    Row(kBiosLanguage, BuildBiosLanguage),                      // 38
    Row(kPortableBattery, BuildPortableBattery),                // 39
    Row(kSystemBootInformation, nullptr),                       // 40
    {0, nullptr, nullptr, 0, 0},
};
// The extra one is the closing row: 41 structures make 42 entries. Adding a structure means
// raising kSmbiosTemplateRowCount too.
static_assert(sizeof(SmbiosTemplateTable) / sizeof(SmbiosTemplateTable[0]) == kSmbiosTemplateRowCount + 1);

}  // namespace platformdata
