// EFI_CPU_IO_PROTOCOL (Framework form) over emulated I/O ports: 16-bit port
// registers that a test presets and reads back, every write recorded. Memory
// access and other widths answer EFI_UNSUPPORTED.
//
//   emulator::CpuIo io;
//   io.SetPort16(0x1804, 0x1400);     // PM1a_CNT with a pending S3
//   io.Install();
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "uefi/framework/cpu_io.h"

namespace emulator {

class CpuIo {
 public:
  CpuIo();
  CpuIo(const CpuIo&) = delete;
  CpuIo& operator=(const CpuIo&) = delete;

  EFI_STATUS Install();
  void SetPort16(UINT64 port, UINT16 value) { ports_[port] = value; }
  UINT16 Port16(UINT64 port) const;
  // (port, value) of every 16-bit write, in order.
  const std::vector<std::pair<UINT64, UINT16>>& Writes() const { return writes_; }

 private:
  struct Record {
    EFI_CPU_IO_PROTOCOL protocol;
    CpuIo* owner;
  };
  static EFI_STATUS EFIAPI Unsupported(EFI_CPU_IO_PROTOCOL* This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                       UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI IoRead(EFI_CPU_IO_PROTOCOL* This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                  UINTN Count, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI IoWrite(EFI_CPU_IO_PROTOCOL* This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                   UINTN Count, VOID* Buffer) noexcept;

  Record record_{};
  std::map<UINT64, UINT16> ports_;
  std::vector<std::pair<UINT64, UINT16>> writes_;
};

}  // namespace emulator
