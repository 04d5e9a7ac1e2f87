// The platform's CSM keeps, in private data right behind its protocol
// interface, the base of its image (a UINT64 at byte 0x99; the boot table is
// 0x30AC bytes into the image) and the segment and offset of its 16-bit
// entry (UINT16s at bytes 0xE5 and 0xE7). The boot table holds the SMM table
// pointer at byte 0x20F1.
#include "legacy/csm_boot_information.h"

#include "legacy/legacy_region.h"

namespace bootmanager {
namespace {

constexpr UINTN kImageBaseOffset = 0x99;
constexpr UINTN kEntrySegmentOffset = 0xE5;
constexpr UINTN kEntryOffsetOffset = 0xE7;
constexpr UINT64 kBootTableInImage = 0x30AC;
constexpr UINT32 kSmmTableFieldInBootTable = 0x20F1;

template <typename T>
T ReadPrivate(const EFI_LEGACY_BIOS_PROTOCOL* legacyBios, UINTN offset) {
  T value;
  __builtin_memcpy(&value, reinterpret_cast<const UINT8*>(legacyBios) + offset, sizeof(T));
  return value;
}

}  // namespace

EFI_STATUS GetCsmBootInformation(const EFI_LEGACY_BIOS_PROTOCOL* LegacyBios, CSM_BOOT_INFORMATION* Info) {
  if (LegacyBios == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  const UINT64 imageBase = ReadPrivate<UINT64>(LegacyBios, kImageBaseOffset);
  // The boot table is written through and handed to real-mode code as
  // ES:BX, so it must lie, with its SMM field, where the region unlock reaches.
  constexpr UINT64 kRegionEnd = kLegacyRegionBase + kLegacyRegionLength;
  if (imageBase >= kRegionEnd) return EFI_NOT_FOUND;
  const UINT64 bootTable = imageBase + kBootTableInImage;
  if (bootTable < kLegacyRegionBase || bootTable + kSmmTableFieldInBootTable + sizeof(UINT32) > kRegionEnd)
    return EFI_NOT_FOUND;
  Info->BootTable = static_cast<UINT32>(bootTable);
  Info->SmmTableField = static_cast<UINT32>(bootTable) + kSmmTableFieldInBootTable;
  Info->EntrySegment = ReadPrivate<UINT16>(LegacyBios, kEntrySegmentOffset);
  Info->EntryOffset = ReadPrivate<UINT16>(LegacyBios, kEntryOffsetOffset);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
