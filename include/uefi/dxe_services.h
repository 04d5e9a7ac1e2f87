// The PI DXE services table. Only Dispatch, Schedule and ProcessFirmwareVolume
// are called by the drivers; the other members are kept as opaque pointers so
// that the layout matches.
//
// The table was 0xA0 bytes in the PI version without SetMemorySpaceCapabilities;
// current firmware has that member and a 0xA8-byte table. Code that recomputes
// the header CRC uses Hdr.HeaderSize, never a fixed size.
#pragma once

#include "uefi/base_types.h"

constexpr UINT64 DXE_SERVICES_SIGNATURE = 0x565245535f455844ULL;  // "DXE_SERV"
constexpr UINTN DXE_SERVICES_SIZE_WITHOUT_CAPABILITIES = 0xA0;

typedef EFI_STATUS(EFIAPI* EFI_DISPATCH)(VOID);
typedef EFI_STATUS(EFIAPI* EFI_SCHEDULE)(EFI_HANDLE FirmwareVolumeHandle, const EFI_GUID* FileName);
typedef EFI_STATUS(EFIAPI* EFI_TRUST)(EFI_HANDLE FirmwareVolumeHandle, const EFI_GUID* FileName);
typedef EFI_STATUS(EFIAPI* EFI_PROCESS_FIRMWARE_VOLUME)(const VOID* FirmwareVolumeHeader, UINTN Size,
                                                        EFI_HANDLE* FirmwareVolumeHandle);

struct DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  VOID* AddMemorySpace;
  VOID* AllocateMemorySpace;
  VOID* FreeMemorySpace;
  VOID* RemoveMemorySpace;
  VOID* GetMemorySpaceDescriptor;
  VOID* SetMemorySpaceAttributes;
  VOID* GetMemorySpaceMap;
  VOID* AddIoSpace;
  VOID* AllocateIoSpace;
  VOID* FreeIoSpace;
  VOID* RemoveIoSpace;
  VOID* GetIoSpaceDescriptor;
  VOID* GetIoSpaceMap;
  EFI_DISPATCH Dispatch;
  EFI_SCHEDULE Schedule;
  EFI_TRUST Trust;
  EFI_PROCESS_FIRMWARE_VOLUME ProcessFirmwareVolume;
  VOID* SetMemorySpaceCapabilities;
};
static_assert(offsetof(DXE_SERVICES, Dispatch) == 0x80);
static_assert(offsetof(DXE_SERVICES, ProcessFirmwareVolume) == 0x98);
static_assert(offsetof(DXE_SERVICES, SetMemorySpaceCapabilities) == DXE_SERVICES_SIZE_WITHOUT_CAPABILITIES);
static_assert(sizeof(DXE_SERVICES) == 0xA8);
