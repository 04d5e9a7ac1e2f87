/*
 * Turns a range of blocks into a volume by registering its file tree and writing a boot record
 * that refers to it. A superfloppy is the same step applied from block 0 over the whole medium.
 */
#include "emulator/devices/disk_layout.h"

namespace emulator {

bool FormatVolume(VolumeDirectory& volumes, DiskImage& disk, UINT64 first_block, UINT64 blocks,
                  std::shared_ptr<FileTree> files, const std::u16string& label, UINT8 media_descriptor) {
  // The boot sector holds an 11-character ASCII label.
  std::string ascii;
  // Each UTF-16 unit from 0x80 up becomes one underscore, so the ASCII label keeps its length.
  for (char16_t c : label.substr(0, 11)) ascii.push_back(c < 0x80 ? static_cast<char>(c) : '_');
  VolumeBootRecordFields fields;
  fields.first_block = first_block;
  fields.blocks = blocks;
  fields.label = ascii;
  fields.media_descriptor = media_descriptor;
  // Registration comes before the write because the boot record carries the serial it returns.
  fields.serial = volumes.Register(std::move(files), label);
  return WriteVolumeBootRecord(disk, fields);
}

std::shared_ptr<DiskImage> BuildSuperfloppy(VolumeDirectory& volumes, UINT64 blocks,
                                            std::shared_ptr<FileTree> files, const std::u16string& label,
                                            UINT8 media_descriptor) {
  auto disk = DiskImage::Create(512, blocks);
  FormatVolume(volumes, *disk, 0, blocks, std::move(files), label, media_descriptor);
  return disk;
}

}  // namespace emulator
