// The miscellaneous-subclass records of this board: record number, body
// size, stored body and handler of each row, in the order they are logged.
// String ids in the bodies refer to the SMBIOS string package.
#include "smbios/misc_record_table.h"

#include "smbios/board_data.h"
#include "smbios/misc_record_handlers.h"
#include "uefi/framework/data_hub.h"

namespace platformdata {
namespace {

// BIOS vendor: strings 4, 2, 3; start 0xE000; 2 MiB device (completed to 3 MiB); characteristics.
constexpr UINT8 kBiosVendor[] = {
    0x04, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x14, 0x00, 0x80, 0x98, 0x09, 0x7C, 0x33, 0x07,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    0xFF, 0xFF,
};
// CompleteBiosVendorRecord writes to offsets 14 to 17 of this body, so the bytes ahead of the
// device size must keep their count.
static_assert(sizeof kBiosVendor == 38);

// System manufacturer: strings 73-76, UUID, wake-up type 6 (power switch), strings 77, 78.
constexpr auto kSystemManufacturer = [] {
  // The array is wrapped in a struct because a function cannot return a bare array. The four
  // string ids fill bytes 0 to 7 and the rest starts as zero.
  struct {
    UINT8 Bytes[32];
  } body{{0x49, 0x00, 0x4A, 0x00, 0x4B, 0x00, 0x4C, 0x00}};
  const EFI_GUID& uuid = board::kSystemUuid;
  // The integer parts of the UUID are stored low byte first: a Data1 of 0x12345678 becomes 78 56
  // 34 12 at offsets 8 to 11.
  for (int i = 0; i < 4; ++i) body.Bytes[8 + i] = static_cast<UINT8>(uuid.Data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) body.Bytes[12 + i] = static_cast<UINT8>(uuid.Data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) body.Bytes[14 + i] = static_cast<UINT8>(uuid.Data3 >> (8 * i));
  // Data4 is already a byte array and keeps its order.
  for (int i = 0; i < 8; ++i) body.Bytes[16 + i] = uuid.Data4[i];
  // The wake-up type takes four bytes, then come string ids 0x4D (77) and 0x4E (78). With 8 bytes
  // of ids and 16 of UUID ahead, the tail starts at 24 and ends the body exactly at 32.
  const UINT8 tail[] = {0x06, 0x00, 0x00, 0x00, 0x4D, 0x00, 0x4E, 0x00};
  for (int i = 0; i < 8; ++i) body.Bytes[24 + i] = tail[i];
  return body;
}();

// Base board: strings 5-10, feature flags, links to the chassis and the system records.
constexpr UINT8 kBaseBoard[] = {
    0x05, 0x00, 0x06, 0x00, 0x07, 0x00, 0x08, 0x00, 0x09, 0x00, 0x0A, 0x00,
    0x09, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0xB2, 0x84, 0x24, 0x77,
    0x82, 0x74, 0x91, 0x4B, 0x9F, 0x9A, 0xAD, 0x43, 0xF8, 0x1C, 0x58, 0x81,
    0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB2, 0x84, 0x24, 0x77,
    0x82, 0x74, 0x91, 0x4B, 0x9F, 0x9A, 0xAD, 0x43, 0xF8, 0x1C, 0x58, 0x81,
    0x01, 0x00, 0x01, 0x00,
};
// The third id, 7, names the version text that CompleteBaseBoardRecord replaces in the string
// package; the bytes here are logged unchanged.
static_assert(sizeof kBaseBoard == 64);

// Chassis: strings 11-14, type, states, then room for contained elements.
constexpr UINT8 kChassis[] = {
    0x0B, 0x00, 0x0C, 0x00, 0x0D, 0x00, 0x0E, 0x00, 0x09, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// This row has no handler, so all 84 bytes are logged, the zero room at the end included.
static_assert(sizeof kChassis == 84);

// Installable languages (completed), abbreviated format, current language.
constexpr UINT8 kInstallableLanguages[] = {
    0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
};
// The handler overwrites bytes 0-1 with the language count and, when the current language is
// found, bytes 6-7 with its position. Bytes 2-5 are logged as stored, and so is position 1 when
// nothing matches.
static_assert(sizeof kInstallableLanguages == 8);

// System configuration option: string 79.
constexpr UINT8 kSystemOptions[] = {
    0x4F, 0x00,
};
// 0x4F is 79, the same string id that BuildSystemOptions uses for the type 12 structure.
static_assert(sizeof kSystemOptions == 2);

// On-board video (string 80), enabled; the device path follows at offset 6.
constexpr UINT8 kOnboardVideo[] = {
    0x50, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// Only four stored bytes lie at and after offset 6, so a longer device path also needs a larger
// row Size.
static_assert(sizeof kOnboardVideo == 10);

// On-board audio (string 82), enabled, end node; the device path replaces it.
constexpr UINT8 kOnboardAudio[] = {
    0x52, 0x00, 0x07, 0x00, 0x01, 0x00, 0x7F, 0xFF, 0x04, 0x00,
};
// 7F FF 04 00 is a complete end node, four bytes long, so the stored body already holds a valid
// empty path. This row follows the video row with the same record number and becomes SubInstance 2
// of the same Instance.
static_assert(sizeof kOnboardAudio == 10);

// OEM string: string 83.
constexpr UINT8 kOemString[] = {
    0x53, 0x00,
};
// 0x53 is 83, the string id that BuildOemStrings also uses.
static_assert(sizeof kOemString == 2);

// Portable battery: strings 93-97, chemistry, capacity, voltage, strings 98, 99.
constexpr UINT8 kPortableBattery[] = {
    0x5D, 0x00, 0x5E, 0x00, 0x5F, 0x00, 0x60, 0x00, 0x61, 0x00, 0x06, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x03, 0x00, 0x62, 0x00, 0x40, 0x01, 0x00, 0xD8,
    0x07, 0x63, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
};
// Fields are packed without padding: string id 98 sits at offset 18, but 99 at the odd offset 25.
// A plain struct with natural alignment would not give this layout.
static_assert(sizeof kPortableBattery == 34);

// System slots: designation, type, width, usage, length, slot id, characteristics.
constexpr UINT8 kPegSlot[] = {
    0x54, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x03, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x04, 0x07, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
// String id 84 names this slot, and its slot id, at offset 18, is 1; the slots built below
// continue both numberings.
static_assert(sizeof kPegSlot == 32);

// Builds the body of one further slot, with string id 84 + Slot and slot id Slot + 1: Slot 1 gives
// 85 and 2, Slot 5 gives 89 and 6. Only 24 bytes are listed, and the last 8 are zero.
template <UINTN Slot>
constexpr auto PcieSlot() {
  struct {
    UINT8 Bytes[32];
  } body{{static_cast<UINT8>(0x54 + Slot), 0x00, 0xA6, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x03, 0x00,
          0x00, 0x00, 0x04, 0x00, 0x00, 0x00, static_cast<UINT8>(Slot + 1), 0x00, 0x04, 0x07, 0x00, 0x00}};
  return body;
}
constexpr auto kPcieSlot1 = PcieSlot<1>();
constexpr auto kPcieSlot2 = PcieSlot<2>();
constexpr auto kPcieSlot3 = PcieSlot<3>();
constexpr auto kPcieSlot4 = PcieSlot<4>();
constexpr auto kPcieSlot5 = PcieSlot<5>();

// Port connectors: internal and external designator ids, internal and
// external connector types, port type, then room for the device path.
struct PortConnectorBody {
  // The ids and types take 16 bytes, which leaves 34 for the device path at offset 16, where
  // CompletePortConnectorRecord puts it.
  UINT8 Bytes[50];
};
// Lays the fields out low byte first at compile time. The first port, ids 15 and 16, becomes 0F 00
// 10 00, then 00 00 00 00, 0F 00 00 00 and 0D 00 00 00, followed by zeros.
constexpr PortConnectorBody Port(UINT16 internalId, UINT16 externalId, UINT32 internalType, UINT32 externalType,
                                 UINT32 portType) {
  PortConnectorBody body{};
  body.Bytes[0] = static_cast<UINT8>(internalId);
  body.Bytes[1] = static_cast<UINT8>(internalId >> 8);
  body.Bytes[2] = static_cast<UINT8>(externalId);
  body.Bytes[3] = static_cast<UINT8>(externalId >> 8);
  // The three types start at offsets 4, 8 and 12, so the last byte written is 15, just ahead of
  // the path.
  const UINT32 types[] = {internalType, externalType, portType};
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 4; ++i) body.Bytes[4 + 4 * t + i] = static_cast<UINT8>(types[t] >> (8 * i));
  return body;
}

// Connector types, for the internal and external type fields. The port types below belong to a
// separate field with its own numbering, so the two sets must not be mixed.
constexpr UINT32 kNone = 0x00, kPs2 = 0x0F, kDb9Male = 0x08, kAccessBus = 0x12, kRj45 = 0x0B, kSata = 0x22;
constexpr UINT32 kKeyboardPort = 0x0D, kMousePort = 0x0E, kSerial16550A = 0x09, kUsb = 0x10, kNetwork = 0x1F,
                 kSataPort = 0x20;

// An index here is not a table row. The first three ports are at index + 10; the battery row then
// comes between, so from index 3 on the row is index + 11, as with 23 at row 34. Each port uses an
// odd internal and the next even external string id, and ids 51 and 52 are not used.
constexpr PortConnectorBody kPorts[] = {
    Port(15, 16, kNone, kPs2, kKeyboardPort),      // 0: row 10
    Port(17, 18, kNone, kPs2, kMousePort),         // 1: row 11
    Port(19, 20, kNone, kDb9Male, kSerial16550A),  // 2: row 12
    Port(21, 22, kNone, kAccessBus, kUsb),         // 3: rows 14-27, USB
    Port(23, 24, kNone, kAccessBus, kUsb),
    Port(25, 26, kNone, kAccessBus, kUsb),
    Port(27, 28, kNone, kAccessBus, kUsb),
    Port(29, 30, kNone, kAccessBus, kUsb),
    Port(31, 32, kNone, kAccessBus, kUsb),
    Port(33, 34, kNone, kAccessBus, kUsb),
    Port(35, 36, kNone, kAccessBus, kUsb),
    Port(37, 38, kNone, kAccessBus, kUsb),
    Port(39, 40, kNone, kAccessBus, kUsb),
    Port(41, 42, kNone, kAccessBus, kUsb),
    Port(43, 44, kNone, kAccessBus, kUsb),
    Port(45, 46, kNone, kAccessBus, kUsb),
    Port(47, 48, kNone, kAccessBus, kUsb),
    Port(49, 50, kNone, kRj45, kNetwork),  // 17: row 28
    Port(53, 54, kSata, kNone, kSataPort),  // 18: rows 29, 30, internal SATA
    Port(55, 56, kSata, kNone, kSataPort),
    Port(57, 58, kNone, kSata, kSataPort),  // 20: rows 31-34
    Port(59, 60, kNone, kSata, kSataPort),
    Port(61, 62, kNone, kSata, kSataPort),
    Port(63, 64, kNone, kSata, kSataPort),
};

// The row keeps a pointer to the body, not a copy, so the argument must have static storage as the
// elements of kPorts do. Size is the full 50 bytes, path room included.
constexpr MISC_RECORD_ROW PortRow(const PortConnectorBody& body) {
  return {EFI_MISC_PORT_INTERNAL_CONNECTOR_DESIGNATOR_RECORD_NUMBER, sizeof body.Bytes, body.Bytes,
          CompletePortConnectorRecord};
}
// The parameter type accepts only a 32-byte array, so a slot body of another length does not
// compile. As with PortRow, the row points at its argument.
constexpr MISC_RECORD_ROW SlotRow(const UINT8 (&body)[32]) {
  return {EFI_MISC_SYSTEM_SLOT_DESIGNATION_RECORD_NUMBER, sizeof body, body, nullptr};
}

}  // namespace

// Row order is part of the data, because the publisher derives Instance and SubInstance from runs
// of equal record numbers. The battery at row 13 splits the ports into two runs: rows 10-12 are
// SubInstances 1-3 of Instance 10, rows 14-34 are 1-21 of Instance 12. The table is initialized at
// compile time but not const, since handlers may change Size. Row 4 has no data and is logged as
// 13 zero bytes. A row left out at the end would compile as an all-zero row, so
// MiscRecordTableCount must change with the list.
constinit MISC_RECORD_ROW MiscRecordTable[MiscRecordTableCount] = {
    {EFI_MISC_BIOS_VENDOR_RECORD_NUMBER, sizeof kBiosVendor, kBiosVendor, CompleteBiosVendorRecord},  // 0
    {EFI_MISC_SYSTEM_MANUFACTURER_RECORD_NUMBER, sizeof kSystemManufacturer.Bytes, kSystemManufacturer.Bytes,
     CompleteSystemRecord},                                                                                   // 1
    {EFI_MISC_BASE_BOARD_MANUFACTURER_RECORD_NUMBER, sizeof kBaseBoard, kBaseBoard, CompleteBaseBoardRecord},  // 2
    {EFI_MISC_CHASSIS_MANUFACTURER_RECORD_NUMBER, sizeof kChassis, kChassis, nullptr},                        // 3
    {EFI_MISC_BOOT_INFORMATION_STATUS_RECORD_NUMBER, 13, nullptr, nullptr},                                   // 4
    {EFI_MISC_NUMBER_OF_INSTALLABLE_LANGUAGES_RECORD_NUMBER, sizeof kInstallableLanguages, kInstallableLanguages,
     CompleteLanguageRecord},                                                                                 // 5
    {EFI_MISC_SYSTEM_OPTION_STRING_RECORD_NUMBER, sizeof kSystemOptions, kSystemOptions, nullptr},            // 6
    {EFI_MISC_ONBOARD_DEVICE_RECORD_NUMBER, sizeof kOnboardVideo, kOnboardVideo, CompleteOnboardDeviceRecord},  // 7
    {EFI_MISC_ONBOARD_DEVICE_RECORD_NUMBER, sizeof kOnboardAudio, kOnboardAudio, CompleteOnboardDeviceRecord},  // 8
    {EFI_MISC_OEM_STRING_RECORD_NUMBER, sizeof kOemString, kOemString, nullptr},                                // 9
    PortRow(kPorts[0]),                                                                                        // 10
    PortRow(kPorts[1]),                                                                                        // 11
    PortRow(kPorts[2]),                                                                                        // 12
    {EFI_MISC_PORTABLE_BATTERY_RECORD_NUMBER, sizeof kPortableBattery, kPortableBattery, nullptr},             // 13
    PortRow(kPorts[3]),   // 14
    PortRow(kPorts[4]),   // 15
    PortRow(kPorts[5]),   // 16
    PortRow(kPorts[6]),   // 17
    PortRow(kPorts[7]),   // 18
    PortRow(kPorts[8]),   // 19
    PortRow(kPorts[9]),   // 20
    PortRow(kPorts[10]),  // 21
    PortRow(kPorts[11]),  // 22
    PortRow(kPorts[12]),  // 23
    PortRow(kPorts[13]),  // 24
    PortRow(kPorts[14]),  // 25
    PortRow(kPorts[15]),  // 26
    PortRow(kPorts[16]),  // 27
    PortRow(kPorts[17]),  // 28
    PortRow(kPorts[18]),  // 29
    PortRow(kPorts[19]),  // 30
    PortRow(kPorts[20]),  // 31
    PortRow(kPorts[21]),  // 32
    PortRow(kPorts[22]),  // 33
    PortRow(kPorts[23]),  // 34
    SlotRow(kPegSlot),            // 35
    SlotRow(kPcieSlot1.Bytes),    // 36
    SlotRow(kPcieSlot2.Bytes),    // 37
    SlotRow(kPcieSlot3.Bytes),    // 38
    SlotRow(kPcieSlot4.Bytes),    // 39
    SlotRow(kPcieSlot5.Bytes),    // 40
};

}  // namespace platformdata
