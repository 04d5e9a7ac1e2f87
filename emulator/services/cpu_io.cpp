/*
 * Emulates 16-bit I/O ports behind a protocol of plain function pointers. Calls arrive with only
 * the protocol pointer, from which the static handlers recover the owning object through the
 * record that holds both. Reads and writes share one map of port values with the test's own
 * accessors, and writes made through the protocol are also logged.
 */
#include "emulator/services/cpu_io.h"

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {

CpuIo::CpuIo() {
  // The first pair serves memory access, the second I/O.
  record_.protocol = {{Unsupported, Unsupported}, {IoRead, IoWrite}};
  record_.owner = this;
}

EFI_STATUS CpuIo::Install() {
  // A null handle makes the protocol appear on a new one. The interface points into this object,
  // which must stay alive while it is in use.
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(&handle, &EFI_CPU_IO_PROTOCOL_GUID,
                                                                      EFI_NATIVE_INTERFACE, &record_.protocol);
}

UINT16 CpuIo::Port16(UINT64 port) const {
  auto found = ports_.find(port);
  return found == ports_.end() ? 0xFFFF : found->second;  // an unclaimed port reads as all ones
}

EFI_STATUS EFIAPI CpuIo::Unsupported(EFI_CPU_IO_PROTOCOL*, EFI_CPU_IO_PROTOCOL_WIDTH, UINT64, UINTN,
                                     VOID*) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CpuIo::IoRead(EFI_CPU_IO_PROTOCOL* This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                UINTN Count, VOID* Buffer) noexcept {
  if (This == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (Width != EfiCpuIoWidthUint16) return EFI_UNSUPPORTED;
  // The cast relies on protocol being the first member of Record.
  const CpuIo* owner = reinterpret_cast<Record*>(This)->owner;
  for (UINTN i = 0; i < Count; ++i) {
    const UINT16 value = owner->Port16(Address);
    // Copied as bytes because the caller's buffer need not be aligned for UINT16.
    std::memcpy(static_cast<UINT8*>(Buffer) + 2 * i, &value, sizeof(value));
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CpuIo::IoWrite(EFI_CPU_IO_PROTOCOL* This, EFI_CPU_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                 UINTN Count, VOID* Buffer) noexcept {
  if (This == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (Width != EfiCpuIoWidthUint16) return EFI_UNSUPPORTED;
  CpuIo* owner = reinterpret_cast<Record*>(This)->owner;
  // The function is noexcept, so an allocation failure in the map or the log must become a status
  // here. Items stored before it remain.
  try {
    for (UINTN i = 0; i < Count; ++i) {
      UINT16 value = 0;
      std::memcpy(&value, static_cast<const UINT8*>(Buffer) + 2 * i, sizeof(value));
      owner->ports_[Address] = value;
      owner->writes_.emplace_back(Address, value);
    }
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

}  // namespace emulator
