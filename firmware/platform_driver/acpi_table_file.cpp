/*
 * Takes the GUID of a firmware file and installs the tables that its raw sections hold.
 * InstallTables goes through the firmware volumes until one answers with something other than
 * EFI_NOT_FOUND; InstallFromVolume reads that file's sections in turn and lets the rule table
 * choose, by signature, what becomes of each. Tables reach the firmware through its ACPI table
 * protocol; the DSDT also needs the ACPI SDT protocol, from which its installed copy is read back.
 */
#include "acpi_table_file.h"

#include "debug_console.h"
#include "protocols/acpi_table_file.h"
#include "services.h"
#include "uefi/acpi.h"
#include "uefi/protocols/acpi_sdt.h"
#include "uefi/protocols/acpi_table.h"
#include "uefi/protocols/firmware_volume2.h"

namespace ovmfplatform {
namespace {

// Null makes InstallProtocolInterface create a new handle and store it here.
constinit EFI_HANDLE mTableFileHandle = nullptr;

enum class Disposition { kInstall, kLeaveToFirmware, kDsdtAsSsdt };

struct SignatureRule {
  UINT32 signature;
  Disposition disposition;
};

// Holds just the exceptions: DispositionOf gives kInstall for a signature with no row here, so an
// SSDT in the file is installed as it is.
constexpr SignatureRule kRules[] = {
    {EFI_ACPI_FADT_SIGNATURE, Disposition::kLeaveToFirmware},
    {EFI_ACPI_MADT_SIGNATURE, Disposition::kLeaveToFirmware},
    {EFI_ACPI_HPET_SIGNATURE, Disposition::kLeaveToFirmware},
    {EFI_ACPI_DSDT_SIGNATURE, Disposition::kDsdtAsSsdt},
};

Disposition DispositionOf(UINT32 signature) {
  for (const SignatureRule& rule : kRules)
    if (rule.signature == signature) return rule.disposition;
  return Disposition::kInstall;
}

void Report(UINT32 signature, EFI_STATUS status, const char* what) {
  DebugPut("ACPI TABLE ");
  DebugPutSignature(signature);
  DebugPut(" ");
  DebugPutHex(status, 16);
  DebugPut(" ");
  DebugPut(what);
  DebugPut("\n");
}

// Makes the bytes of the table add up to 0 modulo 256. The old checksum is cleared first so that
// it does not count in the sum. If the other bytes add up to 0x30, 0xD0 is stored; if they add up
// to 0, 0x100 is cut to 0. The table must be at least 10 bytes long.
void SetChecksum(UINT8* table, UINT32 length) {
  constexpr UINT32 kChecksumOffset = 9;
  table[kChecksumOffset] = 0;
  UINT8 sum = 0;
  for (UINT32 i = 0; i < length; ++i) sum = static_cast<UINT8>(sum + table[i]);
  table[kChecksumOffset] = static_cast<UINT8>(0x100 - sum);
}

// The installed copy of the table with this key, as the watchers left it.
// The walk is bounded, should the list never report its end.
EFI_ACPI_SDT_HEADER* FindInstalled(EFI_ACPI_SDT_PROTOCOL* sdt, UINTN key) {
  constexpr UINTN kMaxTables = 1024;
  for (UINTN index = 0; index < kMaxTables; ++index) {
    EFI_ACPI_SDT_HEADER* table = nullptr;
    EFI_ACPI_TABLE_VERSION version = 0;
    UINTN found = 0;
    if (EFI_ERROR(sdt->GetAcpiTable(index, &table, &version, &found))) return nullptr;
    if (found == key) return table;
  }
  return nullptr;
}

// The DSDT goes in as a DSDT, then its changed copy replaces it as an SSDT.
EFI_STATUS InstallDsdtAsSsdt(EFI_ACPI_TABLE_PROTOCOL* acpi, UINT8* table, UINT32 length) {
  // Looked up before anything is installed, so that a firmware without the SDT protocol is not
  // left with the file's DSDT in place.
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_ACPI_SDT_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr)
    return EFI_NOT_FOUND;
  auto* sdt = static_cast<EFI_ACPI_SDT_PROTOCOL*>(interface);
  UINTN key = 0;
  EFI_STATUS status = acpi->InstallAcpiTable(acpi, table, length, &key);
  if (EFI_ERROR(status)) return status;
  // The changed copy replaces the caller's bytes; should it not be found
  // (or not be of the length given), the table goes on unchanged.
  EFI_ACPI_SDT_HEADER* installed = FindInstalled(sdt, key);
  // The equal length also keeps the copy within the caller's buffer.
  if (installed != nullptr && installed->Length == length) gBS->CopyMem(table, installed, length);
  // The copy above has to come first: once the table is withdrawn, the installed pointer must not
  // be used.
  status = acpi->UninstallAcpiTable(acpi, key);
  if (EFI_ERROR(status)) return status;
  auto* header = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER*>(table);
  header->Signature = EFI_ACPI_SSDT_SIGNATURE;
  // Has to follow the new signature, whose bytes are part of the sum.
  SetChecksum(table, length);
  return acpi->InstallAcpiTable(acpi, table, length, &key);
}

// Installs every raw section of the file in one volume. EFI_NOT_FOUND when
// the volume does not hold the file.
EFI_STATUS InstallFromVolume(EFI_ACPI_TABLE_PROTOCOL* acpi, const EFI_FIRMWARE_VOLUME2_PROTOCOL* volume,
                             const EFI_GUID* file) {
  EFI_STATUS result = EFI_NOT_FOUND;
  for (UINTN instance = 0;; ++instance) {
    VOID* section = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    // With section null on entry, the firmware allocates the buffer, which is freed at the end of
    // each round. Any error, such as there being no further raw section, ends the loop.
    if (EFI_ERROR(volume->ReadSection(volume, file, EFI_SECTION_RAW, instance, &section, &size, &authentication)))
      break;
    // A section too short for a table header, or shorter than the length
    // its header claims, is not a table.
    auto* header = static_cast<EFI_ACPI_DESCRIPTION_HEADER*>(section);
    EFI_STATUS status = EFI_INVALID_PARAMETER;
    UINT32 signature = 0;
    const char* what = "not a table";
    // The size is tested first, so that Length is read only from a section that is long enough to
    // hold it.
    if (size >= sizeof(EFI_ACPI_DESCRIPTION_HEADER) && header->Length <= size &&
        header->Length >= sizeof(EFI_ACPI_DESCRIPTION_HEADER)) {
      signature = header->Signature;
      UINTN key = 0;
      switch (DispositionOf(signature)) {
        case Disposition::kInstall:
          status = acpi->InstallAcpiTable(acpi, section, header->Length, &key);
          what = "installed";
          break;
        case Disposition::kLeaveToFirmware:
          // Counts as success, so a file with nothing but such tables does not look like a missing
          // one.
          status = EFI_SUCCESS;
          what = "left to the firmware's own";
          break;
        case Disposition::kDsdtAsSsdt:
          status = InstallDsdtAsSsdt(acpi, static_cast<UINT8*>(section), header->Length);
          what = "installed as the DSDT, then as an SSDT";
          break;
      }
    }
    Report(signature, status, what);
    gBS->FreePool(section);
    // The first section's status replaces EFI_NOT_FOUND; after that only an error replaces what is
    // there. Success, EFI_INVALID_PARAMETER, success thus gives EFI_INVALID_PARAMETER, and the
    // sections after a failed one are still tried.
    if (result == EFI_NOT_FOUND || EFI_ERROR(status)) result = status;
  }
  return result;
}

EFI_STATUS EFIAPI InstallTables(ACPI_TABLE_FILE_PROTOCOL*, const EFI_GUID* FileName) {
  if (FileName == nullptr) return EFI_INVALID_PARAMETER;
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_ACPI_TABLE_PROTOCOL_GUID, nullptr, &interface)) || interface == nullptr)
    return EFI_NOT_FOUND;
  auto* acpi = static_cast<EFI_ACPI_TABLE_PROTOCOL*>(interface);

  UINTN count = 0;
  EFI_HANDLE* volumes = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, nullptr, &count, &volumes)))
    return EFI_NOT_FOUND;
  EFI_STATUS status = EFI_NOT_FOUND;
  // Stops at the first volume that yields another status, so a second copy of the file in a later
  // volume is not installed as well.
  for (UINTN i = 0; i < count && status == EFI_NOT_FOUND; ++i) {
    VOID* volume = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(volumes[i], &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &volume))) continue;
    status = InstallFromVolume(acpi, static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(volume), FileName);
  }
  // LocateHandleBuffer allocated the array; freeing it is the caller's part.
  gBS->FreePool(volumes);
  return status;
}

constinit ACPI_TABLE_FILE_PROTOCOL mTableFile = {InstallTables};

}  // namespace

EFI_STATUS InstallAcpiTableFile() {
  return gBS->InstallProtocolInterface(&mTableFileHandle, &ACPI_TABLE_FILE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                       &mTableFile);
}

}  // namespace ovmfplatform
