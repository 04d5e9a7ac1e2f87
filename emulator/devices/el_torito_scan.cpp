// El Torito: the boot record volume descriptor among the ISO 9660 volume
// descriptors, and the bootable entries of the boot catalog it points at.
#include <cstring>

#include "emulator/devices/partition_scan.h"

namespace emulator {
namespace {

constexpr UINT32 kCdSectorSize = 2048;
constexpr UINT64 kFirstVolumeDescriptor = 16;
// Volume descriptors looked at before giving up on finding the boot record.
constexpr UINT64 kMaxVolumeDescriptors = 32;
constexpr UINT8 kBootRecordType = 0;
constexpr UINT8 kTerminatorType = 255;
constexpr char kElToritoId[] = "EL TORITO SPECIFICATION";

constexpr UINT8 kBootable = 0x88;
constexpr UINT8 kPlatformEfi = 0xEF;
constexpr UINT8 kMoreSections = 0x90;
constexpr UINT8 kFinalSection = 0x91;
constexpr UINT8 kEntryExtension = 0x44;
constexpr UINTN kEntrySize = 32;

UINT32 Le32(const UINT8* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (UINT32{bytes[3]} << 24);
}
UINT16 Le16(const UINT8* bytes) { return static_cast<UINT16>(bytes[0] | (bytes[1] << 8)); }

// Bytes of the image an entry loads, by its media type (emulated floppies have fixed sizes).
UINT64 ImageBytes(const UINT8* entry) {
  switch (entry[1] & 0x0F) {
    case 1:
      return 1200 * 1024;
    case 2:
      return 1440 * 1024;
    case 3:
      return 2880 * 1024;
    default:
      return UINT64{Le16(entry + 6)} * 512;
  }
}

void AddEntry(const DiskGeometry& disk, const UINT8* entry, UINT32 index, bool efi,
              std::pmr::vector<PartitionEntry>* out) {
  if (entry[0] != kBootable) return;
  UINT64 start = Le32(entry + 8);
  if (start == 0 || start > disk.last_block) return;
  UINT64 available = disk.last_block - start + 1;
  UINT64 blocks = (ImageBytes(entry) + kCdSectorSize - 1) / kCdSectorSize;
  // A count under two sectors cannot hold a boot image: mastering tools
  // leave it so for large images, which then run to the end of the medium.
  if (Le16(entry + 6) < 2 && (entry[1] & 0x0F) == 0) blocks = available;
  if (blocks == 0 || blocks > available) blocks = available;

  PartitionEntry partition;
  partition.start = start;
  partition.blocks = blocks;
  partition.system_partition = efi;
  CDROM_DEVICE_PATH node{};
  node.Header.Type = MEDIA_DEVICE_PATH;
  node.Header.SubType = MEDIA_CDROM_DP;
  SetDevicePathNodeLength(&node.Header, sizeof(node));
  node.BootEntry = index;
  node.PartitionStart = start;
  node.PartitionSize = blocks;
  std::memcpy(partition.node.data(), &node, sizeof(node));
  partition.node_size = sizeof(node);
  out->push_back(partition);
}

// The boot catalog's sector, or 0 when no boot record volume descriptor is found.
UINT64 FindCatalog(const BlockReader& read, const DiskGeometry& disk, UINT8* sector) {
  for (UINT64 lba = kFirstVolumeDescriptor; lba < kFirstVolumeDescriptor + kMaxVolumeDescriptors; ++lba) {
    if (lba > disk.last_block || !read(lba, 1, sector)) return 0;
    if (std::memcmp(sector + 1, "CD001", 5) != 0 || sector[6] != 1) return 0;
    if (sector[0] == kTerminatorType) return 0;
    if (sector[0] == kBootRecordType && std::memcmp(sector + 7, kElToritoId, sizeof(kElToritoId) - 1) == 0) {
      UINT64 catalog = Le32(sector + 0x47);
      return catalog > lba && catalog <= disk.last_block ? catalog : 0;
    }
  }
  return 0;
}

// The validation entry: header 1, key bytes 55 AA, and sixteen words that sum to zero.
bool ValidCatalog(const UINT8* catalog) {
  if (catalog[0] != 1 || catalog[30] != 0x55 || catalog[31] != 0xAA) return false;
  UINT16 sum = 0;
  for (UINTN i = 0; i < kEntrySize; i += 2) sum = static_cast<UINT16>(sum + Le16(catalog + i));
  return sum == 0;
}

}  // namespace

bool ScanElTorito(const BlockReader& read, const DiskGeometry& disk, std::pmr::vector<PartitionEntry>* out) {
  if (disk.block_size != kCdSectorSize) return false;
  std::pmr::vector<UINT8> sector(kCdSectorSize, out->get_allocator().resource());
  UINT64 catalog_lba = FindCatalog(read, disk, sector.data());
  if (catalog_lba == 0 || !read(catalog_lba, 1, sector.data()) || !ValidCatalog(sector.data())) return false;

  const UINT8* catalog = sector.data();
  bool efi = catalog[1] == kPlatformEfi;
  UINT32 index = 0;
  AddEntry(disk, catalog + kEntrySize, index++, efi, out);
  // Section headers and their entries follow, all inside the catalog's sector.
  UINTN offset = 2 * kEntrySize;
  while (offset + kEntrySize <= kCdSectorSize) {
    const UINT8* header = catalog + offset;
    if (header[0] != kMoreSections && header[0] != kFinalSection) break;
    bool section_efi = header[1] == kPlatformEfi;
    UINT16 entries = Le16(header + 2);
    offset += kEntrySize;
    for (UINT16 e = 0; e < entries && offset + kEntrySize <= kCdSectorSize; ++e) {
      AddEntry(disk, catalog + offset, index++, section_efi, out);
      offset += kEntrySize;
      while (offset + kEntrySize <= kCdSectorSize && catalog[offset] == kEntryExtension) offset += kEntrySize;
    }
    if (header[0] == kFinalSection) break;
  }
  return true;
}

}  // namespace emulator
