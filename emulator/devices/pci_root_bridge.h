// The PCI root bridge of the emulated board: one handle with the device path
// PciRoot(0x0) and EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL over segment 0, buses
// 0-255.
//
// Configuration space is that of the board's PCI functions; a function that
// does not exist reads as all ones (a master abort) and ignores writes. The
// memory space holds only system memory: Mem reaches the platform's live
// pool and page allocations, and any other address reads as all ones and
// drops writes, as no device registers are decoded there; the I/O space has
// no devices at all. DMA mappings are one to one (device address = host
// address), as on a platform without an IOMMU.
#pragma once

#include <set>
#include <vector>

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/pci_root_bridge_io.h"

namespace emulator {

class PciRootBridge {
 public:
  explicit PciRootBridge(BoardHardware& board);
  PciRootBridge(const PciRootBridge&) = delete;
  PciRootBridge& operator=(const PciRootBridge&) = delete;

  EFI_HANDLE Handle() const { return handle_.Handle(); }
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Protocol() { return &io_.protocol; }

  // The attributes the bridge supports (ISA, VGA and IDE legacy decodes, and
  // the memory kinds AllocateBuffer accepts).
  static constexpr UINT64 kSupportedAttributes =
      EFI_PCI_ATTRIBUTE_ISA_MOTHERBOARD_IO | EFI_PCI_ATTRIBUTE_ISA_IO | EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO |
      EFI_PCI_ATTRIBUTE_VGA_MEMORY | EFI_PCI_ATTRIBUTE_VGA_IO | EFI_PCI_ATTRIBUTE_IDE_PRIMARY_IO |
      EFI_PCI_ATTRIBUTE_IDE_SECONDARY_IO | EFI_PCI_ATTRIBUTE_VALID_FOR_ALLOCATE_BUFFER;

 private:
  static EFI_STATUS EFIAPI PollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINT64 Mask,
                                   UINT64 Value, UINT64 Delay, UINT64* Result) noexcept;
  static EFI_STATUS EFIAPI PollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINT64 Mask,
                                  UINT64 Value, UINT64 Delay, UINT64* Result) noexcept;
  static EFI_STATUS EFIAPI MemRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                   VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI MemWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                    VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI IoRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                  VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI IoWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                   VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                   VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address, UINTN Count,
                                    VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI CopyMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                   EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 DestAddress,
                                   UINT64 SrcAddress, UINTN Count) noexcept;
  static EFI_STATUS EFIAPI Map(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                               EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation, VOID* HostAddress,
                               UINTN* NumberOfBytes, EFI_PHYSICAL_ADDRESS* DeviceAddress,
                               VOID** Mapping) noexcept;
  static EFI_STATUS EFIAPI Unmap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, VOID* Mapping) noexcept;
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_ALLOCATE_TYPE Type,
                                          EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID** HostAddress,
                                          UINT64 Attributes) noexcept;
  static EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINTN Pages,
                                      VOID* HostAddress) noexcept;
  static EFI_STATUS EFIAPI Flush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI GetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINT64* Supports,
                                         UINT64* Attributes) noexcept;
  static EFI_STATUS EFIAPI SetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINT64 Attributes,
                                         UINT64* ResourceBase, UINT64* ResourceLength) noexcept;
  static EFI_STATUS EFIAPI Configuration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, VOID** Resources) noexcept;

  EFI_STATUS ConfigAccess(bool write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width, UINT64 address,
                          UINTN count, VOID* buffer);
  EFI_STATUS MemAccess(bool write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width, UINT64 address, UINTN count,
                       VOID* buffer);

  BoardHardware& board_;
  ProtocolRecord<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, PciRootBridge> io_;
  std::vector<UINT8> path_;
  std::vector<UINT8> resources_;
  std::set<UINTN> mappings_;
  UINTN next_mapping_ = 1;
  UINT64 attributes_ = 0;
  PlatformHandle handle_;  // last: goes first, before what it points at
};

}  // namespace emulator
