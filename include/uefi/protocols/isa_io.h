// EFI_ISA_IO_PROTOCOL: one device on the ISA (LPC) bus, named by its ACPI
// identity and resources.
#pragma once

#include "uefi/base_types.h"
#include "uefi/memory.h"

// Gives a device driver register access, DMA mapping and the resource list for one ISA device
// through a table of function pointers. A driver checks Device in ResourceList to recognise its
// hardware, takes port or memory ranges from the items, and passes those addresses to Io or Mem.
// For DMA, a buffer is mapped before the transfer and unmapped afterwards with the token Map
// returned.
inline constexpr EFI_GUID EFI_ISA_IO_PROTOCOL_GUID = {
    0x7EE2BD44, 0x3DA0, 0x11D4, {0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// Values run in groups of four: the low two bits give the access size as a power of two and the
// next bits the mode. EfiIsaIoWidthFifoUint16 is 5, so 5 & 3 = 1 gives 2 bytes and 5 >> 2 = 1
// gives FIFO. The Reserved entries keep this arithmetic intact.
enum EFI_ISA_IO_PROTOCOL_WIDTH : UINT32 {
  EfiIsaIoWidthUint8,
  EfiIsaIoWidthUint16,
  EfiIsaIoWidthUint32,
  EfiIsaIoWidthReserved,
  EfiIsaIoWidthFifoUint8,
  EfiIsaIoWidthFifoUint16,
  EfiIsaIoWidthFifoUint32,
  EfiIsaIoWidthFifoReserved,
  EfiIsaIoWidthFillUint8,
  EfiIsaIoWidthFillUint16,
  EfiIsaIoWidthFillUint32,
  EfiIsaIoWidthFillReserved,
  EfiIsaIoWidthMaximum
};

// Directions are seen from the device: a read moves data from system memory to the device. Slave
// operations go through the system DMA controller, bus master ones do not.
enum EFI_ISA_IO_PROTOCOL_OPERATION : UINT32 {
  EfiIsaIoOperationBusMasterRead,
  EfiIsaIoOperationBusMasterWrite,
  EfiIsaIoOperationBusMasterCommonBuffer,
  EfiIsaIoOperationSlaveRead,
  EfiIsaIoOperationSlaveWrite,
  EfiIsaIoOperationMaximum
};

// Resource types of EFI_ISA_ACPI_RESOURCE.
constexpr UINT32 EfiIsaAcpiResourceEndOfList = 0;
constexpr UINT32 EfiIsaAcpiResourceIo = 1;
constexpr UINT32 EfiIsaAcpiResourceMemory = 2;
constexpr UINT32 EfiIsaAcpiResourceDma = 3;
constexpr UINT32 EfiIsaAcpiResourceInterrupt = 4;

struct EFI_ISA_ACPI_RESOURCE {
  UINT32 Type;
  UINT32 Attribute;
  UINT32 StartRange;
  UINT32 EndRange;
};

struct EFI_ISA_ACPI_DEVICE_ID {
  UINT32 HID;  // compressed EISA id, as in an ACPI HID device-path node
  UINT32 UID;
};

// ResourceItem ends with an entry of type EfiIsaAcpiResourceEndOfList.
struct EFI_ISA_ACPI_RESOURCE_LIST {
  EFI_ISA_ACPI_DEVICE_ID Device;
  EFI_ISA_ACPI_RESOURCE* ResourceItem;
};

struct EFI_ISA_IO_PROTOCOL;

// Count is in units of Width, not bytes: Count 4 with EfiIsaIoWidthUint16 transfers 8 bytes.
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_IO_MEM)(EFI_ISA_IO_PROTOCOL* This,
                                                       EFI_ISA_IO_PROTOCOL_WIDTH Width, UINT32 Offset,
                                                       UINTN Count, VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_COPY_MEM)(EFI_ISA_IO_PROTOCOL* This,
                                                         EFI_ISA_IO_PROTOCOL_WIDTH Width, UINT32 DestOffset,
                                                         UINT32 SrcOffset, UINTN Count);
// NumberOfBytes goes in as the requested length and may come back smaller, so a large transfer can
// need several mappings. The device must be given DeviceAddress, not HostAddress.
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_MAP)(EFI_ISA_IO_PROTOCOL* This,
                                                    EFI_ISA_IO_PROTOCOL_OPERATION Operation,
                                                    UINT8 ChannelNumber, UINT32 ChannelAttributes,
                                                    VOID* HostAddress, UINTN* NumberOfBytes,
                                                    EFI_PHYSICAL_ADDRESS* DeviceAddress, VOID** Mapping);
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_UNMAP)(EFI_ISA_IO_PROTOCOL* This, VOID* Mapping);
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_ALLOCATE_BUFFER)(EFI_ISA_IO_PROTOCOL* This,
                                                                EFI_ALLOCATE_TYPE Type,
                                                                EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                                                VOID** HostAddress, UINT64 Attributes);
// Pages are 4 KiB each and must match the count given to AllocateBuffer.
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_FREE_BUFFER)(EFI_ISA_IO_PROTOCOL* This, UINTN Pages,
                                                            VOID* HostAddress);
typedef EFI_STATUS(EFIAPI* EFI_ISA_IO_PROTOCOL_FLUSH)(EFI_ISA_IO_PROTOCOL* This);

struct EFI_ISA_IO_PROTOCOL_ACCESS {
  EFI_ISA_IO_PROTOCOL_IO_MEM Read;
  EFI_ISA_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_ISA_IO_PROTOCOL {
  EFI_ISA_IO_PROTOCOL_ACCESS Mem;
  EFI_ISA_IO_PROTOCOL_ACCESS Io;
  EFI_ISA_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_ISA_IO_PROTOCOL_MAP Map;
  EFI_ISA_IO_PROTOCOL_UNMAP Unmap;
  EFI_ISA_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_ISA_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_ISA_IO_PROTOCOL_FLUSH Flush;
  EFI_ISA_ACPI_RESOURCE_LIST* ResourceList;
  UINT32 RomSize;
  VOID* RomImage;
};
