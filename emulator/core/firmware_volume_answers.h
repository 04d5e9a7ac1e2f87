// What a read of an emulated volume answers, whichever volume protocol
// (FV2 or Framework) was asked: both serve the same files with the same
// rules, so their tables differ only in the name they log.
#pragma once

#include "emulator/core/firmware_volume.h"

namespace emulator {

EFI_STATUS AnswerReadFile(const FirmwareVolumeProtocol& volume, const EFI_GUID* name, VOID** buffer,
                          UINTN* buffer_size, EFI_FV_FILETYPE* found_type, EFI_FV_FILE_ATTRIBUTES* file_attributes,
                          UINT32* authentication_status);
EFI_STATUS AnswerReadSection(const FirmwareVolumeProtocol& volume, const EFI_GUID* name, EFI_SECTION_TYPE type,
                             UINTN instance, VOID** buffer, UINTN* buffer_size, UINT32* authentication_status);
EFI_STATUS AnswerGetNextFile(const FirmwareVolumeProtocol& volume, VOID* key, EFI_FV_FILETYPE* file_type,
                             EFI_GUID* name, EFI_FV_FILE_ATTRIBUTES* attributes, UINTN* size);

// Hands `data` out the way ReadFile and ReadSection do: into a new pool
// buffer when *buffer is null, else into the caller's buffer, truncated with
// a warning when it is too small.
EFI_STATUS HandOutVolumeData(const std::vector<UINT8>& data, VOID** buffer, UINTN* buffer_size);

}  // namespace emulator
