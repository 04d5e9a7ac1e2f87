// On-disk partition tables: the legacy master boot record and the GUID
// partition table (header and entries), as UEFI lays them out. All fields
// are little-endian.
#pragma once

#include "uefi/base_types.h"

#pragma pack(push, 1)

// Maps raw disk sectors onto structs for both partitioning schemes, with the signatures and type
// values that identify them. A reader checks the MBR in block 0, then the GPT header in block 1,
// which locates the entry array. Packing and the size asserts keep each layout equal to the bytes
// on disk.
struct MBR_PARTITION_RECORD {
  UINT8 BootIndicator;  // 0x80 active, 0x00 inactive
  UINT8 StartHead;
  UINT8 StartSector;
  UINT8 StartTrack;
  UINT8 OSIndicator;
  UINT8 EndHead;
  UINT8 EndSector;
  UINT8 EndTrack;
  UINT8 StartingLBA[4];
  UINT8 SizeInLBA[4];
};
static_assert(sizeof(MBR_PARTITION_RECORD) == 16);

struct MASTER_BOOT_RECORD {
  UINT8 BootStrapCode[440];
  UINT8 UniqueMbrSignature[4];
  UINT8 Unknown[2];
  // The records start at byte 446 (440 + 4 + 2), which leaves the signature at 510.
  MBR_PARTITION_RECORD Partition[4];
  UINT16 Signature;
};
static_assert(sizeof(MASTER_BOOT_RECORD) == 512);

struct EFI_PARTITION_TABLE_HEADER {
  EFI_TABLE_HEADER Header;
  EFI_LBA MyLBA;
  EFI_LBA AlternateLBA;
  EFI_LBA FirstUsableLBA;
  EFI_LBA LastUsableLBA;
  EFI_GUID DiskGUID;
  EFI_LBA PartitionEntryLBA;
  UINT32 NumberOfPartitionEntries;
  // Step through the array by this value, not by sizeof(EFI_PARTITION_ENTRY), since a disk may use
  // larger entries.
  UINT32 SizeOfPartitionEntry;
  UINT32 PartitionEntryArrayCRC32;
};
static_assert(sizeof(EFI_PARTITION_TABLE_HEADER) == 92);

struct EFI_PARTITION_ENTRY {
  EFI_GUID PartitionTypeGUID;
  EFI_GUID UniquePartitionGUID;
  EFI_LBA StartingLBA;
  // Inclusive: 2048 to 4095 is 2048 blocks.
  EFI_LBA EndingLBA;
  UINT64 Attributes;
  CHAR16 PartitionName[36];
};
static_assert(sizeof(EFI_PARTITION_ENTRY) == 128);

#pragma pack(pop)

// Stored little-endian, so the sector ends in bytes 0x55, 0xAA.
constexpr UINT16 MBR_SIGNATURE = 0xAA55;
constexpr UINT8 MBR_TYPE_EXTENDED_CHS = 0x05;
constexpr UINT8 MBR_TYPE_EXTENDED_LBA = 0x0F;
constexpr UINT8 MBR_TYPE_LINUX_EXTENDED = 0x85;
constexpr UINT8 PMBR_GPT_PARTITION = 0xEE;
constexpr UINT8 EFI_PARTITION = 0xEF;

constexpr UINT64 EFI_PTAB_HEADER_ID = 0x5452415020494645ULL;  // "EFI PART"
constexpr UINT32 EFI_PTAB_HEADER_REVISION = 0x00010000;
constexpr EFI_LBA PRIMARY_PART_HEADER_LBA = 1;

inline constexpr EFI_GUID EFI_PART_TYPE_UNUSED_GUID = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr EFI_GUID EFI_PART_TYPE_EFI_SYSTEM_PART_GUID = {
    0xC12A7328, 0xF81F, 0x11D2, {0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B}};
inline constexpr EFI_GUID EFI_PART_TYPE_LEGACY_MBR_GUID = {
    0x024DEE41, 0x33E7, 0x11D3, {0x9D, 0x69, 0x00, 0x08, 0xC7, 0x81, 0xF3, 0x9F}};
