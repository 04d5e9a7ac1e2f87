/*
 * Prints what the firmware's tables hold, one line per item, for three separate reports.
 * ReportDataHub walks the records through the data hub protocol; ReportSmbios and ReportAcpi find
 * their entry points in the system table's configuration tables. The ACPI report follows the
 * XSDT's pointers to each table, goes from the FADT on to the FACS and DSDT, and searches DSDT and
 * SSDT bytes for certain names. Nothing is changed, and a missing protocol or table just leaves
 * its lines out.
 */
#include "platform_tables_report.h"

#include "debug_output.h"
#include "uefi/acpi.h"
#include "uefi/framework/data_hub.h"

namespace test_images {
namespace {

// Tables are firmware memory, but their sizes are still bounded: a broken
// length must not walk the loader through all of memory.
constexpr UINT32 kMaxTableLength = 0x100000;

const VOID* FindConfigurationTable(const EFI_SYSTEM_TABLE* st, const EFI_GUID& guid) {
  for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
    if (st->ConfigurationTable[i].VendorGuid == guid) return st->ConfigurationTable[i].VendorTable;
  return nullptr;
}

// Copies the bytes instead of casting the pointer, because table fields need not be aligned for
// their type.
template <typename T>
T Read(const UINT8* at) {
  T value;
  __builtin_memcpy(&value, at, sizeof(T));
  return value;
}

void ReportStructures(const UINT8* table, UINTN size) {
  UINTN offset = 0;
  // Each structure: a formatted area of at least its 4-byte header, then
  // strings up to a double zero; a structure that runs past the table ends
  // the walk.
  while (offset + 4 <= size) {
    const UINT8 type = table[offset];
    const UINT8 length = table[offset + 1];
    if (length < 4 || offset + length > size) break;
    // Finds the first of the two closing zeros. With a 4-byte structure at offset 0 and the
    // strings AB and C, the zeros after C are at 8 and 9, so end becomes 8 and the next structure
    // starts at 10. Without strings, end stays at 4 and the next one starts at 6.
    UINTN end = offset + length;
    while (end + 1 < size && !(table[end] == 0 && table[end + 1] == 0)) ++end;
    if (end + 1 >= size) break;
    Put("SMBIOS ");
    PutHex(type, 2);
    Put(" ");
    // The structure's handle.
    PutHex(Read<UINT16>(table + offset + 2), 4);
    Put(" ");
    PutBytes(table + offset, length);
    UINTN text = offset + length;
    // Prints the strings one by one, each after a bar. The last one stops at end, which is its own
    // terminating zero.
    while (text < end) {
      UINTN stop = text;
      while (stop < end && table[stop] != 0) ++stop;
      Put(" |");
      PutAscii(table + text, stop - text);
      text = stop + 1;
    }
    Put("\n");
    offset = end + 2;
    // Type 127 is the SMBIOS end-of-table structure; what follows it is not part of the table,
    // even if size reaches further.
    if (type == 127) break;
  }
}

// The checksum byte is part of the sum, so an intact table adds up to 0 modulo 256.
bool ChecksumHolds(const UINT8* table, UINT32 length) {
  UINT8 sum = 0;
  for (UINT32 i = 0; i < length; ++i) sum = static_cast<UINT8>(sum + table[i]);
  return sum == 0;
}

// Each name is followed by its form with X in place of the underscore, so a renamed object shows
// as a count that moved from one to the other.
constexpr const char* kAmlNames[] = {"_AC0", "XAC0", "_AL0", "XAL0", "_AC1", "XAC1", "_AL1", "XAL1",
                                      "_TC1", "XTC1", "_TC2", "XTC2", "_PSV", "XPSV", "_PSL", "XPSL",
                                      "_TSP", "XTSP", "_L1E", "XL1E"};

// OEM fields are padded with spaces; '_' keeps the line's words apart.
void PutField(const UINT8* bytes, UINTN size) {
  for (UINTN i = 0; i < size; ++i) {
    const UINT8 c = bytes[i] == ' ' || bytes[i] == 0 ? '_' : bytes[i];
    PutAscii(&c, 1);
  }
}

void ReportAmlNames(const UINT8* table, UINT32 length) {
  for (const char* name : kAmlNames) {
    UINT32 count = 0;
    // Compares raw bytes at every position without parsing AML, so references to a name count as
    // well as its definition.
    for (UINT32 p = 0; p + 4 <= length; ++p)
      if (table[p] == name[0] && table[p + 1] == name[1] && table[p + 2] == name[2] && table[p + 3] == name[3])
        ++count;
    Put("ACPI-AML-NAME ");
    PutAscii(table, 4);
    Put(" ");
    Put(name);
    Put(" ");
    PutHex(count, 4);
    Put("\n");
  }
  // OperationRegion (GNVS, ...): 0x80, the name, the space byte, then a
  // DWord prefix and its value and a Word prefix and its value.
  for (UINT32 p = 1; p + 13 <= length; ++p) {
    if (table[p - 1] != 0x80 || table[p] != 'G' || table[p + 1] != 'N' || table[p + 2] != 'V' || table[p + 3] != 'S')
      continue;
    Put("ACPI-AML-GNVS ");
    PutAscii(table, 4);
    Put(" ");
    PutHex(Read<UINT32>(table + p + 6), 8);
    Put(" ");
    PutHex(Read<UINT16>(table + p + 11), 4);
    Put("\n");
  }
}

// Declared ahead because ReportFadt and ReportTable call each other.
void ReportTable(UINT64 address);

void ReportFadt(const UINT8* table, UINT32 length) {
  // The last field printed is the 4 bytes at 112, which end at 116.
  if (length < 116) return;
  Put("ACPI-FADT ");
  PutHex(table[45], 2);
  Put(" ");
  PutHex(Read<UINT32>(table + 112), 8);
  Put("\n");
  // The 64-bit pointers win where the table has them and they are set.
  const UINT64 facs = length >= 140 && Read<UINT64>(table + 132) != 0 ? Read<UINT64>(table + 132) : Read<UINT32>(table + 36);
  // The 8 bytes at 140 need a length of 148; a shorter table, or a zero there, falls back to the
  // 32-bit pointer at 40.
  const UINT64 dsdt = length >= 148 && Read<UINT64>(table + 140) != 0 ? Read<UINT64>(table + 140) : Read<UINT32>(table + 40);
  ReportTable(facs);
  ReportTable(dsdt);
}

void ReportTable(UINT64 address) {
  // An unset pointer in the FADT or XSDT ends here, without a line.
  if (address == 0) return;
  const auto* table = reinterpret_cast<const UINT8*>(address);
  const UINT32 signature = Read<UINT32>(table);
  const UINT32 length = Read<UINT32>(table + 4);
  if (length > kMaxTableLength) return;
  Put("ACPI ");
  PutAscii(table, 4);
  Put(" ");
  PutHex(length, 8);
  // The FACS has no checksum and no OEM id.
  if (signature == EFI_ACPI_FACS_SIGNATURE || length < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) {
    Put("\n");
    return;
  }
  Put(ChecksumHolds(table, length) ? " 1 " : " 0 ");
  PutField(table + 10, 6);
  Put(" ");
  PutField(table + 16, 8);
  Put("\n");
  if (signature == EFI_ACPI_FADT_SIGNATURE) ReportFadt(table, length);
  if (signature == EFI_ACPI_DSDT_SIGNATURE || signature == EFI_ACPI_SSDT_SIGNATURE) ReportAmlNames(table, length);
}

// The record walk ends at this many, in case a hub's counts never come back to 0.
constexpr UINTN kMaxRecords = 4096;

}  // namespace

void ReportDataHub(const EFI_SYSTEM_TABLE* st) {
  VOID* interface = nullptr;
  if (EFI_ERROR(st->BootServices->LocateProtocol(&EFI_DATA_HUB_PROTOCOL_GUID, nullptr, &interface)) ||
      interface == nullptr)
    return;
  auto* hub = static_cast<EFI_DATA_HUB_PROTOCOL*>(interface);
  UINT64 count = 0;
  for (UINTN n = 0; n < kMaxRecords; ++n) {
    EFI_DATA_RECORD_HEADER* record = nullptr;
    if (EFI_ERROR(hub->GetNextRecord(hub, &count, nullptr, &record)) || record == nullptr) break;
    // Guards the subtraction, which would wrap round if a record claimed to be smaller than its
    // header. A RecordSize of 0x50 with a HeaderSize of 0x40 gives 0x10.
    const UINT32 data_size = record->RecordSize >= record->HeaderSize ? record->RecordSize - record->HeaderSize : 0;
    const auto* data = reinterpret_cast<const UINT8*>(record) + record->HeaderSize;
    Put("DATAHUB ");
    PutGuid(record->DataRecordGuid);
    Put(" ");
    PutGuid(record->ProducerName);
    Put(" ");
    PutHex(record->DataRecordClass, 16);
    Put(" ");
    // Prints 0 when the data is too short to hold a subclass header, so the line keeps its number
    // of fields.
    PutHex(data_size >= sizeof(EFI_SUBCLASS_TYPE1_HEADER) ? Read<UINT32>(data + 12) : 0, 8);
    Put(" ");
    PutHex(data_size, 8);
    Put("\n");
    // A count of 0 means that this was the last record; passing it in again would start the walk
    // from the first.
    if (count == 0) break;
  }
}

void ReportSmbios(const EFI_SYSTEM_TABLE* st) {
  // The SMBIOS 3 entry point is preferred and has a 64-bit address at 0x10 and a 32-bit maximum
  // size at 0x0C. The older one has a 32-bit address at 0x18 and a 16-bit length at 0x16.
  if (const auto* entry = static_cast<const UINT8*>(FindConfigurationTable(st, SMBIOS3_TABLE_GUID))) {
    ReportStructures(reinterpret_cast<const UINT8*>(Read<UINT64>(entry + 0x10)), Read<UINT32>(entry + 0x0C));
  } else if (const auto* entry2 = static_cast<const UINT8*>(FindConfigurationTable(st, SMBIOS_TABLE_GUID))) {
    ReportStructures(reinterpret_cast<const UINT8*>(static_cast<UINTN>(Read<UINT32>(entry2 + 0x18))),
                     Read<UINT16>(entry2 + 0x16));
  }
}

void ReportAcpi(const EFI_SYSTEM_TABLE* st) {
  const auto* rsdp = static_cast<const UINT8*>(FindConfigurationTable(st, EFI_ACPI_20_TABLE_GUID));
  if (rsdp == nullptr) return;
  // Offset 24 of the RSDP holds the XSDT's 64-bit address.
  const auto* xsdt = reinterpret_cast<const UINT8*>(Read<UINT64>(rsdp + 24));
  if (xsdt == nullptr) return;
  const UINT32 length = Read<UINT32>(xsdt + 4);
  if (length < sizeof(EFI_ACPI_DESCRIPTION_HEADER) || length > kMaxTableLength) return;
  ReportTable(reinterpret_cast<UINTN>(xsdt));
  // Entries are 8-byte addresses straight after the 36-byte header. A length of 52 gives two, at
  // 36 and 44; a remainder shorter than 8 bytes is ignored.
  for (UINT32 offset = sizeof(EFI_ACPI_DESCRIPTION_HEADER); offset + 8 <= length; offset += 8)
    ReportTable(Read<UINT64>(xsdt + offset));
}

}  // namespace test_images
