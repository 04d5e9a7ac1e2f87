// EFI_CPU_IO_PROTOCOL in its Framework form: memory and I/O port access
// through the processor.
#pragma once

#include "uefi/base_types.h"

// Groups memory and port access into two read/write pairs that share one function type, so the
// chosen pair alone decides which address space Address refers to.
inline constexpr EFI_GUID EFI_CPU_IO_PROTOCOL_GUID = {
    0xB0732526, 0x38C8, 0x4B40, {0x88, 0x77, 0x61, 0xC7, 0xB0, 0x6A, 0xAC, 0x45}};

enum EFI_CPU_IO_PROTOCOL_WIDTH : UINT32 {
  EfiCpuIoWidthUint8,
  EfiCpuIoWidthUint16,
  EfiCpuIoWidthUint32,
  EfiCpuIoWidthUint64,
};

struct EFI_CPU_IO_PROTOCOL;

// Count is in units of Width, not bytes: EfiCpuIoWidthUint16 (1) with Count 4 moves 4 << 1 = 8
// bytes.
typedef EFI_STATUS(EFIAPI* EFI_CPU_IO_PROTOCOL_IO_MEM)(EFI_CPU_IO_PROTOCOL* This, EFI_CPU_IO_PROTOCOL_WIDTH Width,
                                                       UINT64 Address, UINTN Count, VOID* Buffer);

struct EFI_CPU_IO_PROTOCOL_ACCESS {
  EFI_CPU_IO_PROTOCOL_IO_MEM Read;
  EFI_CPU_IO_PROTOCOL_IO_MEM Write;
};

struct EFI_CPU_IO_PROTOCOL {
  EFI_CPU_IO_PROTOCOL_ACCESS Mem;
  EFI_CPU_IO_PROTOCOL_ACCESS Io;
};
