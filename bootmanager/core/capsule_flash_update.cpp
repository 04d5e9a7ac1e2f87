// CapsuleFlashUpdate (milestone 5): on a flash-update or recovery boot, runs
// the drivers of the firmware volume that a capsule carries. On a flash
// update a pending S3 sleep type in PM1a_CNT is first turned into S5, so that
// the platform powers off instead of resuming into the old firmware.
//
//   capsule (capsule volume HOB: base, length)
//   +--------------------+--------------------------------------------+
//   | EFI_CAPSULE_HEADER | firmware volume: header (FvLength at 0x20) |
//   | HeaderSize bytes   | ... FvLength bytes                         |
//   +--------------------+--------------------------------------------+
//
// The volume is code handed over by the operating system: it is processed
// only when it lies inside the capsule, its header is sound and the
// platform's security policy accepts its bytes.
#include "core/bds_entry.h"
#include "core/security_diagnostic_tasks.h"
#include "lib/hob_list.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "uefi/acpi.h"
#include "uefi/firmware_volume_header.h"
#include "uefi/framework/cpu_io.h"
#include "uefi/protocols/acpi_sdt.h"
#include "uefi/protocols/security2.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

constexpr UINTN kFadtPm1aControlBlockOffset = 0x40;
// AML: the name opcode and the four characters of the name.
constexpr UINT8 kS3Name[5] = {0x08, '_', 'S', '3', '_'};
constexpr UINT8 kS5Name[5] = {0x08, '_', 'S', '5', '_'};
// From the name opcode to the first package element in the usual encoding:
// name (5), package opcode, length, element count, byte prefix.
constexpr UINTN kSleepTypeValueOffset = 9;
constexpr UINT16 kSleepTypeShift = 10;
constexpr UINT16 kSleepTypeMask = 0x7;
constexpr UINT16 kSleepTypeAndEnableClear = 0xC3FF;

struct SleepTypes {
  bool HaveFadt = false;
  UINT32 Pm1aControlBlock = 0;
  UINT8 S3 = 0;
  UINT8 S5 = 0;
};

bool NameAt(const UINT8* table, UINTN length, UINTN position, const UINT8 (&name)[5]) {
  return position + sizeof(name) <= length && CompareMemory(table + position, name, sizeof(name)) == 0;
}

// Takes the value 9 bytes past the name at *position and moves there; false
// (nothing taken) when that byte lies past the table.
bool TakeSleepType(const UINT8* table, UINTN length, UINTN* position, UINT8* value) {
  if (*position + kSleepTypeValueOffset >= length) return false;
  *position += kSleepTypeValueOffset;
  *value = table[*position];
  return true;
}

// Every position of the DSDT is tested for both names, so their order in
// the table does not matter. Nothing is read past the table's length.
void ScanDsdt(const UINT8* table, UINTN length, SleepTypes* types) {
  for (UINTN position = 0; position + sizeof(kS3Name) <= length; ++position) {
    if (NameAt(table, length, position, kS3Name) && !TakeSleepType(table, length, &position, &types->S3)) return;
    if (NameAt(table, length, position, kS5Name) && !TakeSleepType(table, length, &position, &types->S5)) return;
    if (types->S3 != 0 && types->S5 != 0) return;
  }
}

void ReadSleepTypes(EFI_ACPI_SDT_PROTOCOL* sdt, SleepTypes* types) {
  for (UINTN index = 0;; ++index) {
    EFI_ACPI_SDT_HEADER* table = nullptr;
    EFI_ACPI_TABLE_VERSION version = 0;
    UINTN key = 0;
    if (sdt->GetAcpiTable(index, &table, &version, &key) == EFI_NOT_FOUND) return;
    if (table != nullptr) {
      const UINTN length = table->Length;
      const UINT8* bytes = reinterpret_cast<const UINT8*>(table);
      if (table->Signature == EFI_ACPI_FADT_SIGNATURE && length >= kFadtPm1aControlBlockOffset + sizeof(UINT32)) {
        __builtin_memcpy(&types->Pm1aControlBlock, bytes + kFadtPm1aControlBlockOffset, sizeof(UINT32));
        types->HaveFadt = true;
      } else if (table->Signature == EFI_ACPI_DSDT_SIGNATURE) {
        ScanDsdt(bytes, length, types);
      }
    }
    if (types->HaveFadt && types->S3 != 0 && types->S5 != 0) return;
  }
}

// A pending S3 sleep in PM1a_CNT becomes S5.
void TurnPendingS3IntoS5() {
  VOID* interface = nullptr;
  if (EFI_ERROR(LocateInterface(&EFI_ACPI_SDT_PROTOCOL_GUID, &interface))) return;
  SleepTypes types;
  ReadSleepTypes(static_cast<EFI_ACPI_SDT_PROTOCOL*>(interface), &types);
  if (!types.HaveFadt || types.S3 == 0 || types.S5 == 0) return;
  if (EFI_ERROR(LocateInterface(&EFI_CPU_IO_PROTOCOL_GUID, &interface))) return;
  auto* cpuIo = static_cast<EFI_CPU_IO_PROTOCOL*>(interface);
  UINT16 control = 0;
  if (EFI_ERROR(cpuIo->Io.Read(cpuIo, EfiCpuIoWidthUint16, types.Pm1aControlBlock, 1, &control))) return;
  if (((control >> kSleepTypeShift) & kSleepTypeMask) != types.S3) return;
  control = static_cast<UINT16>((control & kSleepTypeAndEnableClear) | (types.S5 << kSleepTypeShift));
  cpuIo->Io.Write(cpuIo, EfiCpuIoWidthUint16, types.Pm1aControlBlock, 1, &control);
}

const EFI_HOB_CAPSULE_VOLUME* FindCapsuleVolumeHob() {
  VOID* hobList = nullptr;
  if (EFI_ERROR(FindConfigurationTable(&EFI_HOB_LIST_GUID, &hobList)) || hobList == nullptr) return nullptr;
  const auto* hob = static_cast<const EFI_HOB_GENERIC_HEADER*>(NextHobOfType(EFI_HOB_TYPE_CV, hobList));
  if (hob == nullptr || hob->HobType != EFI_HOB_TYPE_CV || hob->HobLength < sizeof(EFI_HOB_CAPSULE_VOLUME))
    return nullptr;
  return reinterpret_cast<const EFI_HOB_CAPSULE_VOLUME*>(hob);
}

// A firmware volume header whose 16-bit words sum to 0 over HeaderLength.
bool HeaderChecksumHolds(const UINT8* volume, UINT16 headerLength) {
  UINT16 sum = 0;
  for (UINTN i = 0; i < headerLength; i += sizeof(UINT16)) {
    UINT16 word = 0;
    __builtin_memcpy(&word, volume + i, sizeof(word));
    sum = static_cast<UINT16>(sum + word);
  }
  return sum == 0;
}

// The volume inside the capsule, when it lies wholly inside the capsule
// volume and has a sound header; null otherwise.
const UINT8* CapsuleVolume(const EFI_HOB_CAPSULE_VOLUME& hob, UINT64* volumeLength) {
  const UINT8* capsule = reinterpret_cast<const UINT8*>(static_cast<UINTN>(hob.BaseAddress));
  const UINT64 capsuleLength = hob.Length;
  if (capsule == nullptr || capsuleLength < sizeof(EFI_CAPSULE_HEADER)) return nullptr;
  EFI_CAPSULE_HEADER header;
  __builtin_memcpy(&header, capsule, sizeof(header));
  // The header size and the volume header that follows it must fit in the
  // capsule before any field of the volume is read.
  if (header.HeaderSize < sizeof(EFI_CAPSULE_HEADER) || header.HeaderSize > capsuleLength ||
      capsuleLength - header.HeaderSize < sizeof(EFI_FIRMWARE_VOLUME_HEADER))
    return nullptr;
  const UINT8* volume = capsule + header.HeaderSize;
  EFI_FIRMWARE_VOLUME_HEADER fv;
  __builtin_memcpy(&fv, volume, sizeof(fv));
  if (fv.Signature != EFI_FVH_SIGNATURE || fv.FvLength > capsuleLength - header.HeaderSize) return nullptr;
  if (fv.HeaderLength < sizeof(EFI_FIRMWARE_VOLUME_HEADER) || fv.HeaderLength % sizeof(UINT16) != 0 ||
      fv.HeaderLength > fv.FvLength)
    return nullptr;
  if (!HeaderChecksumHolds(volume, fv.HeaderLength)) return nullptr;
  *volumeLength = fv.FvLength;
  return volume;
}

// The platform's security policy decides on the volume's bytes; without a
// policy the volume is not trusted.
bool PlatformAcceptsVolume(const UINT8* volume, UINT64 length) {
  VOID* interface = nullptr;
  if (EFI_ERROR(LocateInterface(&EFI_SECURITY2_ARCH_PROTOCOL_GUID, &interface))) return false;
  const auto* security = static_cast<EFI_SECURITY2_ARCH_PROTOCOL*>(interface);
  return !EFI_ERROR(security->FileAuthentication(security, nullptr, const_cast<UINT8*>(volume),
                                                 static_cast<UINTN>(length), false));
}

}  // namespace

EFI_STATUS CapsuleFlashUpdate(VOID*, UINT32) {
  if (mBootMode != BOOT_ON_FLASH_UPDATE && mBootMode != BOOT_IN_RECOVERY_MODE) return EFI_SUCCESS;
  const EFI_HOB_CAPSULE_VOLUME* hob = FindCapsuleVolumeHob();
  if (hob == nullptr) return EFI_SUCCESS;
  if (mBootMode == BOOT_ON_FLASH_UPDATE) TurnPendingS3IntoS5();

  UINT64 length = 0;
  const UINT8* volume = CapsuleVolume(*hob, &length);
  if (volume == nullptr || !PlatformAcceptsVolume(volume, length) || gDS == nullptr) return EFI_DEVICE_ERROR;
  EFI_HANDLE handle = nullptr;
  if (gDS->ProcessFirmwareVolume(volume, static_cast<UINTN>(length), &handle) != EFI_SUCCESS) return EFI_DEVICE_ERROR;
  if (gST->ConOut != nullptr) gST->ConOut->Reset(gST->ConOut, false);
  gDS->Dispatch();
  return EFI_SUCCESS;
}

}  // namespace bootmanager
