/*
 * Assembles a FADT and a DSDT as plain byte vectors. Each public function prepares only the part
 * after the standard header, and Table puts the header in front and fixes the checksum. The caller
 * owns the returned bytes.
 */
#include "emulator/services/sleep_state_tables.h"

#include <cstring>

#include "emulator/services/acpi_support.h"
#include "uefi/acpi.h"

namespace emulator {
namespace {

constexpr size_t kFadtLength = 244;
constexpr size_t kFadtPm1aControlBlockOffset = 0x40;

std::vector<UINT8> Table(UINT32 signature, UINT8 revision, std::vector<UINT8> body) {
  std::vector<UINT8> table(sizeof(EFI_ACPI_DESCRIPTION_HEADER), 0);
  table.insert(table.end(), body.begin(), body.end());
  // Length covers header and body, so it is set after the body is appended. The checksum comes
  // last because it depends on every other byte.
  EFI_ACPI_DESCRIPTION_HEADER header{};
  header.Signature = signature;
  header.Length = static_cast<UINT32>(table.size());
  header.Revision = revision;
  std::memcpy(header.OemId, "EMULAT", 6);
  std::memcpy(table.data(), &header, sizeof(header));
  FixAcpiChecksum(table);
  return table;
}

// Name (\_Sx_, Package () {SLP_TYPa, SLP_TYPb, 0, 0}).
std::vector<UINT8> SleepPackage(char state, UINT8 type) {
  // The 0x0A prefix is written even for types 0 and 1, so SLP_TYPa sits at the same place for any
  // value.
  return {0x08, '_', 'S', static_cast<UINT8>(state), '_', 0x12, 0x0A, 0x04, 0x0A, type, 0x0A, type, 0x00, 0x00};
}

}  // namespace

std::vector<UINT8> FadtWithPm1aControlBlock(UINT32 port) {
  // Field offsets count from the table's start, so the 36-byte header is subtracted: 0x40 becomes
  // body offset 28.
  std::vector<UINT8> body(kFadtLength - sizeof(EFI_ACPI_DESCRIPTION_HEADER), 0);
  std::memcpy(body.data() + kFadtPm1aControlBlockOffset - sizeof(EFI_ACPI_DESCRIPTION_HEADER), &port, sizeof(port));
  return Table(EFI_ACPI_FADT_SIGNATURE, 6, std::move(body));
}

std::vector<UINT8> DsdtWithSleepTypes(UINT8 s3, UINT8 s5, bool s5_first) {
  const std::vector<UINT8> first = s5_first ? SleepPackage('5', s5) : SleepPackage('3', s3);
  const std::vector<UINT8> second = s5_first ? SleepPackage('3', s3) : SleepPackage('5', s5);
  // A scope opcode in front, so that the names are not the first bytes.
  std::vector<UINT8> body = {0x10, 0x05, '\\', '_', 'S', 'B', '_'};
  body.insert(body.end(), first.begin(), first.end());
  body.insert(body.end(), second.begin(), second.end());
  return Table(EFI_ACPI_DSDT_SIGNATURE, 2, std::move(body));
}

}  // namespace emulator
