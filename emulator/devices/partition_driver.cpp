/*
 * Publishes the partitions found on a disk as child handles and takes them down again. Supported
 * and Start each scan the disk afresh and share no result; Start then opens the disk for this
 * driver and adds a child for each entry. The Block I/O objects live in partitions_, filed under
 * their controller and tied to their child handle, so an interface exists before its child is
 * published.
 */
#include "emulator/devices/partition_driver.h"

#include "emulator/core/platform.h"
#include "uefi/partition_table.h"

namespace emulator {
namespace {

// The disk's tables, read through its Block I/O with the MediaId it shows now.
PartitionScan Scan(EFI_BLOCK_IO_PROTOCOL* disk) {
  // Taken once for the whole scan, so that a medium swapped halfway makes later reads fail instead
  // of mixing the tables of two disks.
  UINT32 media_id = disk->Media->MediaId;
  BlockReader read = [disk, media_id](UINT64 lba, UINT64 count, void* buffer) {
    return disk->ReadBlocks(disk, media_id, lba, count * disk->Media->BlockSize, buffer) == EFI_SUCCESS;
  };
  return ScanPartitions(read, {disk->Media->BlockSize, disk->Media->LastBlock},
                        &Platform::Current().Scratch());
}

}  // namespace

EFI_BLOCK_IO_PROTOCOL* PartitionDriver::DiskOf(EFI_HANDLE controller) {
  VOID* interface = nullptr;
  // GET_PROTOCOL only looks: it takes no hold on the disk and needs no Close.
  if (EFI_ERROR(Open(controller, EFI_BLOCK_IO_PROTOCOL_GUID, &interface, controller,
                     EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  auto* disk = static_cast<EFI_BLOCK_IO_PROTOCOL*>(interface);
  // Partitions inside partitions are not looked for.
  if (disk->Media == nullptr || disk->Media->LogicalPartition || !disk->Media->MediaPresent) return nullptr;
  return disk;
}

EFI_STATUS PartitionDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_STATUS status = TestProtocol(controller, EFI_DEVICE_PATH_PROTOCOL_GUID);
  if (EFI_ERROR(status)) return status;
  EFI_BLOCK_IO_PROTOCOL* disk = DiskOf(controller);
  if (disk == nullptr) return EFI_UNSUPPORTED;
  // Read before anything is held: a medium change found here restarts the
  // drivers on the disk by itself.
  if (Scan(disk).partitions.empty()) return EFI_UNSUPPORTED;
  VOID* interface = nullptr;
  // A trial open that shows whether the disk can be claimed; it is closed again at once, and Start
  // makes the lasting one.
  status = Open(controller, EFI_BLOCK_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Close(controller, EFI_BLOCK_IO_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

EFI_STATUS PartitionDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  EFI_BLOCK_IO_PROTOCOL* disk = DiskOf(controller);
  if (disk == nullptr) return EFI_UNSUPPORTED;
  PartitionScan scan = Scan(disk);
  if (scan.partitions.empty()) return EFI_NOT_FOUND;
  VOID* interface = nullptr;
  EFI_STATUS status = OpenByDriver(controller, EFI_BLOCK_IO_PROTOCOL_GUID, &interface);
  if (EFI_ERROR(status)) return status;

  for (const PartitionEntry& entry : scan.partitions) {
    PartitionBlockIo& partition =
        partitions_.Add(controller, std::make_unique<PartitionBlockIo>(disk, entry));
    EFI_HANDLE child = nullptr;
    std::vector<std::pair<EFI_GUID, VOID*>> protocols = {{EFI_BLOCK_IO_PROTOCOL_GUID, partition.Protocol()}};
    // The GUID is a bare marker with no interface behind it; its presence on the handle is the
    // information.
    if (entry.system_partition) protocols.push_back({EFI_PART_TYPE_EFI_SYSTEM_PART_GUID, nullptr});
    // A child that fails loses its Block I/O object and the loop goes on, so Start succeeds with
    // the remaining partitions.
    status = AddChild(controller, EFI_BLOCK_IO_PROTOCOL_GUID, entry.Node(), protocols, &child);
    if (EFI_ERROR(status))
      partitions_.Remove(&partition);
    else
      partitions_.SetHandle(&partition, child);
  }
  return EFI_SUCCESS;
}

EFI_STATUS PartitionDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  EFI_STATUS status = EmulatedDriver::Stop(controller, child_count, children);
  // Must follow the base class's Stop, because ChildrenOf then tells which children are left and
  // still need their Block I/O objects.
  partitions_.Prune(controller, ChildrenOf(controller));
  return status;
}

}  // namespace emulator
