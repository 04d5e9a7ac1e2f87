// Writing MBR disks: up to four primary partitions after the first MiB.
#include <stdexcept>

#include "emulator/devices/disk_layout.h"

namespace emulator {
namespace {

void PutLe32(UINT8 (&field)[4], UINT32 value) {
  for (int i = 0; i < 4; ++i) field[i] = static_cast<UINT8>(value >> (8 * i));
}

}  // namespace

std::shared_ptr<DiskImage> BuildMbrDisk(VolumeDirectory& volumes, UINT64 blocks, UINT32 disk_signature,
                                        const std::vector<MbrPartitionLayout>& partitions) {
  if (partitions.size() > 4) throw std::invalid_argument("an MBR holds four primary partitions");
  auto disk = DiskImage::Create(512, blocks);
  MASTER_BOOT_RECORD mbr{};
  PutLe32(mbr.UniqueMbrSignature, disk_signature);
  UINT64 next = kFirstPartitionLba;
  for (size_t i = 0; i < partitions.size(); ++i) {
    const MbrPartitionLayout& layout = partitions[i];
    MBR_PARTITION_RECORD& entry = mbr.Partition[i];
    entry.BootIndicator = layout.active ? 0x80 : 0x00;
    entry.OSIndicator = layout.type;
    // CHS fields say "use the LBA fields", as tools write them for large disks.
    entry.StartHead = entry.EndHead = 0xFE;
    entry.StartSector = entry.EndSector = 0xFF;
    entry.StartTrack = entry.EndTrack = 0xFF;
    PutLe32(entry.StartingLBA, static_cast<UINT32>(next));
    PutLe32(entry.SizeInLBA, static_cast<UINT32>(layout.blocks));
    if (layout.files) FormatVolume(volumes, *disk, next, layout.blocks, layout.files, layout.label);
    next += layout.blocks;
  }
  mbr.Signature = MBR_SIGNATURE;
  disk->WriteBytes(0, {reinterpret_cast<const UINT8*>(&mbr), sizeof(mbr)});
  return disk;
}

}  // namespace emulator
