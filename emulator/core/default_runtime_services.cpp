// The runtime services table a platform starts with, until the runtime
// library provides its own: every member returns EFI_UNSUPPORTED, except
// ResetSystem, which cannot return and ends the boot.
#include "emulator/core/boot_end.h"
#include "emulator/core/crc32.h"
#include "emulator/core/service_tables.h"

namespace emulator {
namespace {

// The stubs leave their parameters unnamed and untouched: output arguments keep the caller's
// values, and null pointers are accepted.
EFI_STATUS EFIAPI GetTime(EFI_TIME*, EFI_TIME_CAPABILITIES*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetTime(EFI_TIME*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetWakeupTime(BOOLEAN*, BOOLEAN*, EFI_TIME*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetWakeupTime(BOOLEAN, EFI_TIME*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*) noexcept {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI ConvertPointer(UINTN, VOID**) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI GetVariable(const CHAR16*, const EFI_GUID*, UINT32*, UINTN*, VOID*) noexcept {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextVariableName(UINTN*, CHAR16*, EFI_GUID*) noexcept { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SetVariable(const CHAR16*, const EFI_GUID*, UINT32, UINTN, const VOID*) noexcept {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI GetNextHighMonotonicCount(UINT32*) noexcept { return EFI_UNSUPPORTED; }
// With no status to return, it passes the type and status on to EndBootByReset; the data size and
// data are dropped.
VOID EFIAPI ResetSystem(EFI_RESET_TYPE type, EFI_STATUS status, UINTN, VOID*) noexcept {
  EndBootByReset(type, status, "ResetSystem");
}
EFI_STATUS EFIAPI UpdateCapsule(EFI_CAPSULE_HEADER**, UINTN, EFI_PHYSICAL_ADDRESS) noexcept {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryCapsuleCapabilities(EFI_CAPSULE_HEADER**, UINTN, UINT64*, EFI_RESET_TYPE*) noexcept {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI QueryVariableInfo(UINT32, UINT64*, UINT64*, UINT64*) noexcept { return EFI_UNSUPPORTED; }

// Starts from a zeroed table, so a service without an assignment here would be a null pointer to
// its callers.
EFI_RUNTIME_SERVICES MakeTable() {
  EFI_RUNTIME_SERVICES t{};
  t.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  // The major revision sits in the upper 16 bits and the minor in the lower: 0x00020046 is UEFI
  // 2.7.
  t.Hdr.Revision = (2 << 16) | 70;
  t.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  t.GetTime = GetTime;
  t.SetTime = SetTime;
  t.GetWakeupTime = GetWakeupTime;
  t.SetWakeupTime = SetWakeupTime;
  t.SetVirtualAddressMap = SetVirtualAddressMap;
  t.ConvertPointer = ConvertPointer;
  t.GetVariable = GetVariable;
  t.GetNextVariableName = GetNextVariableName;
  t.SetVariable = SetVariable;
  t.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  t.ResetSystem = ResetSystem;
  t.UpdateCapsule = UpdateCapsule;
  t.QueryCapsuleCapabilities = QueryCapsuleCapabilities;
  t.QueryVariableInfo = QueryVariableInfo;
  // Has to come last: the CRC covers the whole table, function pointers included, so an assignment
  // after it would make the checksum stale.
  UpdateTableHeaderCrc(&t.Hdr);
  return t;
}

}  // namespace

// The table is built on the first call and every caller gets the same writable copy. Code that
// replaces a member through this pointer must update the header CRC again.
EFI_RUNTIME_SERVICES* DefaultRuntimeServices() {
  static EFI_RUNTIME_SERVICES table = MakeTable();
  return &table;
}

}  // namespace emulator
