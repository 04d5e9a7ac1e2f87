// The DXE services table. Dispatch, Schedule and ProcessFirmwareVolume are
// served by the platform's dispatcher; the memory- and I/O-space members,
// which the drivers do not use, answer EFI_UNSUPPORTED.
//
// The table is the 0xA8-byte layout with SetMemorySpaceCapabilities, and its
// header CRC is taken over Hdr.HeaderSize, as on current firmware.
#include "emulator/core/crc32.h"
#include "emulator/core/platform.h"
#include "emulator/core/service_tables.h"

namespace emulator {
namespace {

// Stands in for every member the emulator does not serve. The Microsoft x64
// convention leaves the arguments to the caller, so one function without
// parameters is a correct answer to each of those signatures.
EFI_STATUS EFIAPI Unsupported() noexcept { return EFI_UNSUPPORTED; }

Platform& Enter(std::string_view name) {
  Platform& platform = Platform::Current();
  platform.ServiceCall(name);
  return platform;
}

EFI_STATUS EFIAPI Dispatch() noexcept { return Enter("Dispatch").Dxe().Dispatch(); }

EFI_STATUS EFIAPI Schedule(EFI_HANDLE volume, const EFI_GUID* file) noexcept {
  return Enter("Schedule").Dxe().Schedule(volume, file);
}

EFI_STATUS EFIAPI ProcessFirmwareVolume(const VOID* volume, UINTN size, EFI_HANDLE* handle) noexcept {
  return Enter("ProcessFirmwareVolume").Dxe().ProcessFirmwareVolume(volume, size, handle);
}

EFI_STATUS EFIAPI Trust(EFI_HANDLE, const EFI_GUID*) noexcept { return EFI_UNSUPPORTED; }

}  // namespace

void FillDxeServices(DXE_SERVICES* t) {
  *t = {};
  t->Hdr.Signature = DXE_SERVICES_SIGNATURE;
  t->Hdr.Revision = (1 << 16) | 70;
  t->Hdr.HeaderSize = sizeof(DXE_SERVICES);
  VOID* unsupported = reinterpret_cast<VOID*>(&Unsupported);
  t->AddMemorySpace = unsupported;
  t->AllocateMemorySpace = unsupported;
  t->FreeMemorySpace = unsupported;
  t->RemoveMemorySpace = unsupported;
  t->GetMemorySpaceDescriptor = unsupported;
  t->SetMemorySpaceAttributes = unsupported;
  t->GetMemorySpaceMap = unsupported;
  t->AddIoSpace = unsupported;
  t->AllocateIoSpace = unsupported;
  t->FreeIoSpace = unsupported;
  t->RemoveIoSpace = unsupported;
  t->GetIoSpaceDescriptor = unsupported;
  t->GetIoSpaceMap = unsupported;
  t->Dispatch = Dispatch;
  t->Schedule = Schedule;
  t->Trust = Trust;
  t->ProcessFirmwareVolume = ProcessFirmwareVolume;
  t->SetMemorySpaceCapabilities = unsupported;
  UpdateTableHeaderCrc(&t->Hdr);
}

}  // namespace emulator
