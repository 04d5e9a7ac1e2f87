// Finding the BIOS version file. The Framework volume protocol is asked
// first; platforms that carry only the PI one (FV2) are searched through it.
#include "smbios/bios_version_file.h"

#include "memory.h"
#include "service_tables.h"
#include "uefi/framework/firmware_volume.h"

namespace platformdata {
namespace {

// One search serves both protocols, since it uses only ReadSection, which they call with the same
// arguments. The outputs are written only on success.
template <typename Protocol>
EFI_STATUS ReadFromVolumes(const EFI_GUID& protocolGuid, VOID** section, UINTN* size) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &protocolGuid, nullptr, &count, &handles)))
    return EFI_NOT_FOUND;
  // The handle array is pool memory from LocateHandleBuffer; the owner frees it on each return
  // below.
  PoolPtr<EFI_HANDLE> owned(handles);
  for (UINTN i = 0; i < count; ++i) {
    VOID* interface = nullptr;
    EFI_STATUS status = gBS->HandleProtocol(owned[i], &protocolGuid, &interface);
    // A volume that cannot be opened ends the search, while one that merely fails to deliver the
    // section is passed over.
    if (EFI_ERROR(status)) return status;
    if (interface == nullptr) return EFI_DEVICE_ERROR;
    auto* volume = static_cast<Protocol*>(interface);
    // A null buffer asks ReadSection to allocate one itself; that buffer goes to the caller, who
    // frees it.
    VOID* buffer = nullptr;
    UINTN bufferSize = 0;
    UINT32 authentication = 0;
    status = volume->ReadSection(volume, &BIOS_VERSION_FILE_GUID, EFI_SECTION_RAW, 0, &buffer, &bufferSize,
                                 &authentication);
    if (status == EFI_SUCCESS && buffer != nullptr) {
      *section = buffer;
      *size = bufferSize;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace

EFI_STATUS ReadBiosVersionSection(VOID** section, UINTN* size) {
  *section = nullptr;
  *size = 0;
  EFI_STATUS status = ReadFromVolumes<EFI_FIRMWARE_VOLUME_PROTOCOL>(EFI_FIRMWARE_VOLUME_PROTOCOL_GUID, section, size);
  // Only EFI_NOT_FOUND leads on to the FV2 volumes; success and other errors are final.
  if (status != EFI_NOT_FOUND) return status;
  return ReadFromVolumes<EFI_FIRMWARE_VOLUME2_PROTOCOL>(EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, section, size);
}

}  // namespace platformdata
