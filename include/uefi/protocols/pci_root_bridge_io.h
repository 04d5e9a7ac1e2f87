// EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL: access to the memory, I/O and
// configuration spaces below one PCI host bridge, and the DMA services of
// that bridge.
#pragma once

#include "uefi/base_types.h"
#include "uefi/memory.h"

// Provides the lowest-level PCI access: PCI bus code and drivers reach devices under a root bridge
// through this table of function pointers. Mem, Io and Pci share one read/write signature, and the
// member chosen decides how the address is interpreted. DMA follows a fixed order: allocate or
// supply a buffer, Map it, run the transfer, Flush posted writes, Unmap, then free. Configuration
// reports the address and bus ranges of the bridge as a chain of ACPI descriptors, whose layouts
// come last.
inline constexpr EFI_GUID EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID = {
    0x2F707EBB, 0x4A1A, 0x11D4, {0x9A, 0x38, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// The low two bits give the access size as a power of two and the next bits the mode:
// EfiPciWidthFillUint32 is 10, so 10 & 3 = 2 gives 4 bytes and 10 >> 2 = 2 gives fill. Fifo modes
// keep the bus address fixed while the buffer advances; fill modes repeat one buffer element over
// advancing addresses.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH : UINT32 {
  EfiPciWidthUint8,
  EfiPciWidthUint16,
  EfiPciWidthUint32,
  EfiPciWidthUint64,
  EfiPciWidthFifoUint8,
  EfiPciWidthFifoUint16,
  EfiPciWidthFifoUint32,
  EfiPciWidthFifoUint64,
  EfiPciWidthFillUint8,
  EfiPciWidthFillUint16,
  EfiPciWidthFillUint32,
  EfiPciWidthFillUint64,
  EfiPciWidthMaximum
};

// Reads and writes are named from the bus master's side, so BusMasterRead is for a device fetching
// from memory. The 64 variants are for devices able to address memory above 4 GiB.
enum EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION : UINT32 {
  EfiPciOperationBusMasterRead,
  EfiPciOperationBusMasterWrite,
  EfiPciOperationBusMasterCommonBuffer,
  EfiPciOperationBusMasterRead64,
  EfiPciOperationBusMasterWrite64,
  EfiPciOperationBusMasterCommonBuffer64,
  EfiPciOperationMaximum
};

// Attribute bits of root bridges (the same values as the PCI I/O attributes).
constexpr UINT64 EFI_PCI_ATTRIBUTE_ISA_MOTHERBOARD_IO = 0x0001;
constexpr UINT64 EFI_PCI_ATTRIBUTE_ISA_IO = 0x0002;
constexpr UINT64 EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO = 0x0004;
constexpr UINT64 EFI_PCI_ATTRIBUTE_VGA_MEMORY = 0x0008;
constexpr UINT64 EFI_PCI_ATTRIBUTE_VGA_IO = 0x0010;
constexpr UINT64 EFI_PCI_ATTRIBUTE_IDE_PRIMARY_IO = 0x0020;
constexpr UINT64 EFI_PCI_ATTRIBUTE_IDE_SECONDARY_IO = 0x0040;
constexpr UINT64 EFI_PCI_ATTRIBUTE_MEMORY_WRITE_COMBINE = 0x0080;
constexpr UINT64 EFI_PCI_ATTRIBUTE_MEMORY_CACHED = 0x0800;
constexpr UINT64 EFI_PCI_ATTRIBUTE_MEMORY_DISABLE = 0x1000;
constexpr UINT64 EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE = 0x8000;
constexpr UINT64 EFI_PCI_ATTRIBUTE_ISA_IO_16 = 0x10000;
constexpr UINT64 EFI_PCI_ATTRIBUTE_VGA_PALETTE_IO_16 = 0x20000;
constexpr UINT64 EFI_PCI_ATTRIBUTE_VGA_IO_16 = 0x40000;
// Combines to 0x80 | 0x800 | 0x8000 = 0x8880; an AllocateBuffer attribute outside this mask is not
// valid.
constexpr UINT64 EFI_PCI_ATTRIBUTE_VALID_FOR_ALLOCATE_BUFFER = EFI_PCI_ATTRIBUTE_MEMORY_WRITE_COMBINE |
                                                               EFI_PCI_ATTRIBUTE_MEMORY_CACHED |
                                                               EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE;

// A configuration-space address for the Pci member: register in bits 0-7,
// function 8-15, device 16-23, bus 24-31; a non-zero extended register in
// bits 32-63 replaces the register (PCI Express space above 0xFF).
struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS {
  // The fields lie in little-endian order, so Register is the lowest byte of the UINT64 that
  // Pci.Read and Pci.Write take.
  UINT8 Register;
  UINT8 Function;
  UINT8 Device;
  UINT8 Bus;
  UINT32 ExtendedRegister;
};
static_assert(sizeof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS) == 8);

// Bus 1, device 2, function 3, register 0x10 gives 0x01020310; register 0x100 does not fit the low
// byte and gives 0x0000010001020300, with that byte left 0. Widening to UINT64 before shifting
// keeps a bus of 0x80 or more out of the sign bit and makes the shift by 32 valid. Nothing is
// masked, so the caller keeps device within 0-31 and function within 0-7.
constexpr UINT64 EFI_PCI_ADDRESS(UINT8 bus, UINT8 device, UINT8 function, UINT32 reg) {
  return reg < 0x100
             ? (UINT64{bus} << 24) | (UINT64{device} << 16) | (UINT64{function} << 8) | reg
             : (UINT64{reg} << 32) | (UINT64{bus} << 24) | (UINT64{device} << 16) | (UINT64{function} << 8);
}

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL;

// Reads repeatedly until (data & Mask) == Value or Delay runs out, leaving the last data in
// Result. Delay is in 100 ns units, so 10000 is 1 ms; at least one read takes place even for 0.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
    UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64* Result);
// Count is in elements of Width, so Count 3 with EfiPciWidthUint32 moves 12 bytes. Through the Pci
// member, Address is a value built by EFI_PCI_ADDRESS.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
    UINTN Count, VOID* Buffer);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Read;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM Write;
};

typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 DestAddress,
    UINT64 SrcAddress, UINTN Count);
// NumberOfBytes may come back smaller than requested, and the remainder then needs another
// mapping. Program DeviceAddress into the device, since it can differ from HostAddress, and keep
// Mapping for Unmap.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation,
    VOID* HostAddress, UINTN* NumberOfBytes, EFI_PHYSICAL_ADDRESS* DeviceAddress, VOID** Mapping);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                  VOID* Mapping);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
    VOID** HostAddress, UINT64 Attributes);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                                                        UINTN Pages, VOID* HostAddress);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH)(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This);
// Supports returns the bits that can be set and Attributes those currently set; either pointer may
// be null, but not both.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINT64* Supports, UINT64* Attributes);
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINT64 Attributes, UINT64* ResourceBase, UINT64* ResourceLength);
// Resources: ACPI 2.0 resource descriptors ended by an end tag, owned by the bridge.
typedef EFI_STATUS(EFIAPI* EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION)(
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, VOID** Resources);

struct EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL {
  EFI_HANDLE ParentHandle;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_POLL_IO_MEM PollIo;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Mem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Io;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ACCESS Pci;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_COPY_MEM CopyMem;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_MAP Map;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_UNMAP Unmap;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_ALLOCATE_BUFFER AllocateBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FREE_BUFFER FreeBuffer;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_FLUSH Flush;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GET_ATTRIBUTES GetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_SET_ATTRIBUTES SetAttributes;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_CONFIGURATION Configuration;
  UINT32 SegmentNumber;
};
// Handle and two poll pointers take 24 bytes, Mem and Io 16 each: 24 + 32 = 56 = 0x38.
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, Pci) == 0x38);
// After Pci (16 bytes) come nine pointers: 0x38 + 16 + 72 = 144 = 0x90.
static_assert(offsetof(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL, SegmentNumber) == 0x90);

// ACPI resource descriptors that Configuration returns.
#pragma pack(push, 1)
struct EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR {
  UINT8 Desc;     // 0x8A: QWORD address space descriptor
  // A walker reaches the next descriptor by adding Len + 3, the 3 covering Desc and Len: 0x2B + 3
  // = 0x2E.
  UINT16 Len;     // 0x2B: bytes after this field
  UINT8 ResType;  // 0 memory, 1 I/O, 2 bus numbers
  UINT8 GenFlag;
  UINT8 SpecificFlag;
  UINT64 AddrSpaceGranularity;
  UINT64 AddrRangeMin;
  UINT64 AddrRangeMax;
  UINT64 AddrTranslationOffset;
  UINT64 AddrLen;
};
// This tag has no Len field, so check Desc for it before reading a length, or the walk runs past
// the end of the list.
struct EFI_ACPI_END_TAG_DESCRIPTOR {
  UINT8 Desc;  // 0x79
  UINT8 Checksum;
};
#pragma pack(pop)
// Packing matters here: 1 + 2 + 3 single bytes + 5 * 8 = 46 = 0x2E, and padding would shift every
// 64-bit field.
static_assert(sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) == 0x2E);

constexpr UINT8 ACPI_ADDRESS_SPACE_DESCRIPTOR = 0x8A;
constexpr UINT8 ACPI_END_TAG_DESCRIPTOR = 0x79;
// Values for ResType; they decide whether a range is memory addresses, I/O ports or bus numbers.
constexpr UINT8 ACPI_ADDRESS_SPACE_TYPE_MEM = 0x00;
constexpr UINT8 ACPI_ADDRESS_SPACE_TYPE_IO = 0x01;
constexpr UINT8 ACPI_ADDRESS_SPACE_TYPE_BUS = 0x02;
