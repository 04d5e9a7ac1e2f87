// One PCI function as the PCI bus driver publishes it: a child handle with
// the parent's device path plus a Pci(Device,Function) node, and
// EFI_PCI_IO_PROTOCOL.
//
// Configuration accesses go through the root bridge at the function's
// address. The emulated functions implement no BARs, so Mem, Io, PollMem,
// PollIo and CopyMem on a BAR answer EFI_UNSUPPORTED ("BarIndex not valid
// for this PCI controller"); EFI_PCI_IO_PASS_THROUGH_BAR reaches the root
// bridge's memory and I/O spaces. DMA services are the root bridge's.
// Attributes keeps the IO/MEMORY/BUS_MASTER bits in the command register.
#pragma once

#include <vector>

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/pci_root_bridge_io.h"

namespace emulator {

class PciIoDevice {
 public:
  // `root` serves the configuration space; `parent_path` is the device path
  // of the controller the function was found under.
  PciIoDevice(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root, PciLocation location,
              const EFI_DEVICE_PATH_PROTOCOL* parent_path, UINT64 supported_attributes,
              std::vector<UINT8> option_rom);
  PciIoDevice(const PciIoDevice&) = delete;
  PciIoDevice& operator=(const PciIoDevice&) = delete;

  // Creates the child handle with the device path and PCI I/O.
  EFI_STATUS Install();
  EFI_STATUS Uninstall();

  EFI_HANDLE Handle() const { return handle_; }
  PciLocation Location() const { return location_; }
  EFI_PCI_IO_PROTOCOL* Protocol() { return &io_.protocol; }
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* RootBridge() const { return root_; }
  void SetOptionRom(std::vector<UINT8> image);

  // The attributes a function of this class supports: I/O, memory and bus
  // master decodes, DMA above 4 GiB, and the legacy decodes of its class
  // (VGA ranges for display controllers, IDE ranges for IDE controllers, ISA
  // ranges for ISA/LPC bridges).
  static UINT64 SupportedAttributesFor(const PciConfigSpace& config);

 private:
  static EFI_STATUS EFIAPI PollMem(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                   UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay,
                                   UINT64* Result) noexcept;
  static EFI_STATUS EFIAPI PollIo(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                  UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay,
                                  UINT64* Result) noexcept;
  static EFI_STATUS EFIAPI MemRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                   UINT64 Offset, UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI MemWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                    UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI IoRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                  UINT64 Offset, UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI IoWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width, UINT8 BarIndex,
                                   UINT64 Offset, UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI ConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                      UINT32 Offset, UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI ConfigWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT32 Offset, UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI CopyMem(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                   UINT8 DestBarIndex, UINT64 DestOffset, UINT8 SrcBarIndex, UINT64 SrcOffset,
                                   UINTN Count) noexcept;
  static EFI_STATUS EFIAPI Map(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                               VOID* HostAddress, UINTN* NumberOfBytes, EFI_PHYSICAL_ADDRESS* DeviceAddress,
                               VOID** Mapping) noexcept;
  static EFI_STATUS EFIAPI Unmap(EFI_PCI_IO_PROTOCOL* This, VOID* Mapping) noexcept;
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_PCI_IO_PROTOCOL* This, EFI_ALLOCATE_TYPE Type,
                                          EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID** HostAddress,
                                          UINT64 Attributes) noexcept;
  static EFI_STATUS EFIAPI FreeBuffer(EFI_PCI_IO_PROTOCOL* This, UINTN Pages, VOID* HostAddress) noexcept;
  static EFI_STATUS EFIAPI Flush(EFI_PCI_IO_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                                       UINTN* DeviceNumber, UINTN* FunctionNumber) noexcept;
  static EFI_STATUS EFIAPI Attributes(EFI_PCI_IO_PROTOCOL* This,
                                      EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation, UINT64 Attributes,
                                      UINT64* Result) noexcept;
  static EFI_STATUS EFIAPI GetBarAttributes(EFI_PCI_IO_PROTOCOL* This, UINT8 BarIndex, UINT64* Supports,
                                            VOID** Resources) noexcept;
  static EFI_STATUS EFIAPI SetBarAttributes(EFI_PCI_IO_PROTOCOL* This, UINT64 Attributes, UINT8 BarIndex,
                                            UINT64* Offset, UINT64* Length) noexcept;

  UINT64 ConfigAddress(UINT32 offset) const;
  // A configuration access at `offset` of this function, through the root bridge's `access`.
  EFI_STATUS ConfigAccess(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM access, EFI_PCI_IO_PROTOCOL_WIDTH width,
                          UINT32 offset, UINTN count, VOID* buffer);
  EFI_STATUS ApplyAttributes(UINT64 attributes);

  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root_;
  PciLocation location_;
  std::vector<UINT8> path_;
  std::vector<UINT8> option_rom_;
  UINT64 supported_;
  UINT64 attributes_ = 0;
  ProtocolRecord<EFI_PCI_IO_PROTOCOL, PciIoDevice> io_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace emulator
