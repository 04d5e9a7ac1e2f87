// Builders of emulated media as partitioning and mastering tools leave
// them: a GPT disk, an MBR disk, a partitionless "superfloppy" volume, an El
// Torito CD. Each partition may carry a volume: its boot sector is written
// to the partition's first block and its file tree registered in the
// board's VolumeDirectory, so the file-system driver serves it.
//
//   auto esp = std::make_shared<FileTree>();
//   esp->AddProgram(u"\\EFI\\BOOT\\BOOTX64.EFI", "osloader");
//   auto disk = BuildGptDisk(board.Volumes(), 1 << 20, kDiskGuid,
//                            {{.unique = kEspGuid, .blocks = 0x32000, .files = esp, .label = u"ESP"}});
//
// Partitions are laid out one after another from LBA 2048 (1 MiB with
// 512-byte blocks), in the order given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "emulator/devices/disk_image.h"
#include "emulator/devices/volume_boot_record.h"
#include "emulator/devices/volume_directory.h"
#include "uefi/partition_table.h"

namespace emulator {

constexpr UINT64 kFirstPartitionLba = 2048;

struct GptPartitionLayout {
  EFI_GUID type = EFI_PART_TYPE_EFI_SYSTEM_PART_GUID;
  EFI_GUID unique{};
  UINT64 blocks = 0;
  std::u16string name = u"EFI system partition";
  std::shared_ptr<FileTree> files;  // null: no volume on the partition
  std::u16string label = u"NO NAME";
};

struct MbrPartitionLayout {
  UINT8 type = EFI_PARTITION;
  UINT64 blocks = 0;
  bool active = false;
  std::shared_ptr<FileTree> files;
  std::u16string label = u"NO NAME";
};

// Writes the volume's boot sector and registers its files; false when it does not fit the disk.
bool FormatVolume(VolumeDirectory& volumes, DiskImage& disk, UINT64 first_block, UINT64 blocks,
                  std::shared_ptr<FileTree> files, const std::u16string& label,
                  UINT8 media_descriptor = kMediaDescriptorFixed);

// A disk of 512-byte blocks with a protective MBR, primary and backup GPT.
std::shared_ptr<DiskImage> BuildGptDisk(VolumeDirectory& volumes, UINT64 blocks, const EFI_GUID& disk_guid,
                                        const std::vector<GptPartitionLayout>& partitions);
// A disk of 512-byte blocks with up to four primary MBR partitions.
std::shared_ptr<DiskImage> BuildMbrDisk(VolumeDirectory& volumes, UINT64 blocks, UINT32 disk_signature,
                                        const std::vector<MbrPartitionLayout>& partitions);
// A volume over the whole medium, without partition table (how USB sticks often come).
std::shared_ptr<DiskImage> BuildSuperfloppy(VolumeDirectory& volumes, UINT64 blocks,
                                            std::shared_ptr<FileTree> files, const std::u16string& label,
                                            UINT8 media_descriptor = kMediaDescriptorFixed);
// A read-only CD (2048-byte blocks) whose El Torito catalog has one
// bootable no-emulation entry for the EFI platform: an image holding a
// volume with `files`.
std::shared_ptr<DiskImage> BuildElToritoCd(VolumeDirectory& volumes, UINT64 blocks, UINT64 image_blocks,
                                           std::shared_ptr<FileTree> files, const std::u16string& label);

// Low-level writers, for tests that need tables the builders would not make.
void WriteProtectiveMbr(DiskImage& disk);
// Primary and backup GPT with these entries (at most 128).
void WriteGpt(DiskImage& disk, const EFI_GUID& disk_guid, const std::vector<EFI_PARTITION_ENTRY>& entries);

}  // namespace emulator
