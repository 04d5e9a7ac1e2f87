// The members of the FV2 protocol of an emulated firmware volume, and the
// answers they share with the Framework volume protocol.
#include <cstring>

#include "emulator/core/firmware_volume.h"
#include "emulator/core/firmware_volume_answers.h"
#include "emulator/core/platform.h"

namespace emulator {
namespace {

// Only read and read-lock bits are set, in line with WriteFile, which refuses every write.
constexpr EFI_FV_ATTRIBUTES kVolumeAttributes =
    EFI_FV2_READ_ENABLE_CAP | EFI_FV2_READ_STATUS | EFI_FV2_READ_LOCK_CAP | EFI_FV2_READ_LOCK_STATUS;

}  // namespace

// The caller must pass non-null pointers; both are dereferenced unchecked. With 10 bytes of data
// and a caller's buffer of 4, it copies 4 bytes, sets *buffer_size to 4 and returns the warning.
EFI_STATUS HandOutVolumeData(const std::vector<UINT8>& data, VOID** buffer, UINTN* buffer_size) {
  if (*buffer == nullptr) {
    // The incoming *buffer_size is not read in this branch. If the allocation fails, both outputs
    // keep their old values.
    VOID* pool = AllocatePool(data.size());
    if (pool == nullptr) return EFI_OUT_OF_RESOURCES;
    // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
    if (!data.empty()) std::memcpy(pool, data.data(), data.size());
    *buffer = pool;
    *buffer_size = data.size();
    return EFI_SUCCESS;
  }
  EFI_STATUS status = EFI_SUCCESS;
  UINTN size = data.size();
  if (*buffer_size < size) {
    size = *buffer_size;
    status = EFI_WARN_BUFFER_TOO_SMALL;
  }
  if (size != 0) std::memcpy(*buffer, data.data(), size);
  *buffer_size = size;
  return status;
}

// Has three modes: a null `buffer` asks for the size only, a null `*buffer` asks for a pool
// allocation, and anything else is the caller's own buffer. For a non-RAW file the data is the
// whole section stream, headers included. Type, attributes and authentication status are set
// before the copy, so they are valid even when the data is truncated.
EFI_STATUS AnswerReadFile(const FirmwareVolumeProtocol& volume, const EFI_GUID* name, VOID** buffer,
                          UINTN* buffer_size, EFI_FV_FILETYPE* found_type, EFI_FV_FILE_ATTRIBUTES* file_attributes,
                          UINT32* authentication_status) {
  if (name == nullptr || buffer_size == nullptr || found_type == nullptr || file_attributes == nullptr ||
      authentication_status == nullptr)
    return EFI_INVALID_PARAMETER;
  const FvFile* file = volume.FindFile(*name);
  if (file == nullptr) return EFI_NOT_FOUND;
  *found_type = file->type;
  *file_attributes = EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
  *authentication_status = 0;
  if (buffer == nullptr) {
    *buffer_size = file->data.size();
    return EFI_SUCCESS;
  }
  return HandOutVolumeData(file->data, buffer, buffer_size);
}

// Finds the section by parsing the file's stream anew on each call. Unlike AnswerReadFile it has
// no size-only mode, so a null `buffer` is an error.
EFI_STATUS AnswerReadSection(const FirmwareVolumeProtocol& volume, const EFI_GUID* name, EFI_SECTION_TYPE type,
                             UINTN instance, VOID** buffer, UINTN* buffer_size, UINT32* authentication_status) {
  if (name == nullptr || buffer == nullptr || buffer_size == nullptr || authentication_status == nullptr)
    return EFI_INVALID_PARAMETER;
  const FvFile* file = volume.FindFile(*name);
  // A RAW file has no section stream, so it is answered like a missing file instead of being
  // parsed.
  if (file == nullptr || file->type == EFI_FV_FILETYPE_RAW) return EFI_NOT_FOUND;
  // A file whose section stream does not parse is refused as OVMF does.
  auto sections = DecodeSections(file->data);
  if (!sections) return EFI_INVALID_PARAMETER;
  for (const auto& section : *sections) {
    if (type != EFI_SECTION_ALL && section.type != type) continue;
    // Counts down over matching sections only. In PE32, DEPEX, PE32, instance 1 of PE32 is the
    // third section, while instance 1 of EFI_SECTION_ALL is the second.
    if (instance-- != 0) continue;
    *authentication_status = 0;
    // `section` lives in the local decoded list, so its bytes must be copied out before this
    // function returns.
    return HandOutVolumeData(section.data, buffer, buffer_size);
  }
  return EFI_NOT_FOUND;
}

// Keeps no state of its own: the position lives in the caller's key, so several searches can run
// side by side. With files RAW, DRIVER, DRIVER, key 0 and type DRIVER, the first call returns file
// 1 and leaves key 2. *file_type is also overwritten with the type found, so a caller searching
// for EFI_FV_FILETYPE_ALL must set it again before each call.
EFI_STATUS AnswerGetNextFile(const FirmwareVolumeProtocol& volume, VOID* key, EFI_FV_FILETYPE* file_type,
                             EFI_GUID* name, EFI_FV_FILE_ATTRIBUTES* attributes, UINTN* size) {
  if (key == nullptr || file_type == nullptr || name == nullptr || attributes == nullptr || size == nullptr)
    return EFI_INVALID_PARAMETER;
  // The key holds the index of the next file to look at; zero starts the search.
  UINTN index;
  // Copied rather than dereferenced, because the caller's key buffer need not be aligned for a
  // UINTN.
  std::memcpy(&index, key, sizeof(index));
  const auto& files = volume.Image().files;
  for (; index < files.size(); ++index) {
    const FvFile& file = files[index];
    if (*file_type != EFI_FV_FILETYPE_ALL && file.type != *file_type) continue;
    *file_type = file.type;
    *name = file.name;
    *attributes = EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
    *size = file.data.size();
    // The key must point past the file just returned, or the next call would return it again.
    ++index;
    std::memcpy(key, &index, sizeof(index));
    return EFI_SUCCESS;
  }
  // The key now lies at or past the end, so repeating the call gives EFI_NOT_FOUND again. The
  // other outputs are left alone.
  std::memcpy(key, &index, sizeof(index));
  return EFI_NOT_FOUND;
}

// The functions behind the protocol table. Each reports its name through ServiceCall before doing
// anything else, so calls with bad arguments are reported too. Those that need the volume get it
// from `This` through the private Owner, which is why the class makes this struct a friend. They
// are noexcept: an exception that escaped one would terminate the program.
struct FirmwareVolumeMembers {
  static EFI_STATUS EFIAPI GetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL*,
                                               EFI_FV_ATTRIBUTES* attributes) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.GetVolumeAttributes");
    if (attributes == nullptr) return EFI_INVALID_PARAMETER;
    *attributes = kVolumeAttributes;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL*,
                                               EFI_FV_ATTRIBUTES* attributes) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.SetVolumeAttributes");
    // The attributes in force are written back even though the call fails.
    if (attributes != nullptr) *attributes = kVolumeAttributes;
    return EFI_INVALID_PARAMETER;  // none of the attributes can be changed
  }

  static EFI_STATUS EFIAPI ReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL* This, const EFI_GUID* name,
                                    VOID** buffer, UINTN* buffer_size, EFI_FV_FILETYPE* found_type,
                                    EFI_FV_FILE_ATTRIBUTES* file_attributes,
                                    UINT32* authentication_status) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.ReadFile");
    return AnswerReadFile(*FirmwareVolumeProtocol::Owner(This), name, buffer, buffer_size, found_type,
                          file_attributes, authentication_status);
  }

  static EFI_STATUS EFIAPI ReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL* This, const EFI_GUID* name,
                                       EFI_SECTION_TYPE type, UINTN instance, VOID** buffer,
                                       UINTN* buffer_size, UINT32* authentication_status) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.ReadSection");
    return AnswerReadSection(*FirmwareVolumeProtocol::Owner(This), name, type, instance, buffer, buffer_size,
                             authentication_status);
  }

  static EFI_STATUS EFIAPI WriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, UINT32, EFI_FV_WRITE_POLICY,
                                     EFI_FV_WRITE_FILE_DATA*) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.WriteFile");
    return EFI_WRITE_PROTECTED;
  }

  static EFI_STATUS EFIAPI GetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL* This, VOID* key,
                                       EFI_FV_FILETYPE* file_type, EFI_GUID* name,
                                       EFI_FV_FILE_ATTRIBUTES* attributes, UINTN* size) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.GetNextFile");
    return AnswerGetNextFile(*FirmwareVolumeProtocol::Owner(This), key, file_type, name, attributes, size);
  }

  // No information type is supported, so the arguments are not looked at; SetInfo does the same.
  static EFI_STATUS EFIAPI GetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, const EFI_GUID*, UINTN*,
                                   VOID*) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.GetInfo");
    return EFI_UNSUPPORTED;
  }

  static EFI_STATUS EFIAPI SetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL*, const EFI_GUID*, UINTN,
                                   const VOID*) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume2.SetInfo");
    return EFI_UNSUPPORTED;
  }
};

// The table is filled by position, so its order must match EFI_FIRMWARE_VOLUME2_PROTOCOL. The
// sizeof(UINTN) entry is the key size callers allocate for GetNextFile and must match the index
// copied there; the null after it is the parent handle.
FirmwareVolumeProtocol::FirmwareVolumeProtocol(FirmwareVolumeImage image) : image_(std::move(image)) {
  // Owner casts the protocol pointer to its Block and reads this field, so `protocol` must stay
  // the first member of Block. The stored address is also why the object cannot be copied.
  block_.owner = this;
  block_.protocol = {FirmwareVolumeMembers::GetVolumeAttributes,
                     FirmwareVolumeMembers::SetVolumeAttributes,
                     FirmwareVolumeMembers::ReadFile,
                     FirmwareVolumeMembers::ReadSection,
                     FirmwareVolumeMembers::WriteFile,
                     FirmwareVolumeMembers::GetNextFile,
                     sizeof(UINTN),
                     nullptr,
                     FirmwareVolumeMembers::GetInfo,
                     FirmwareVolumeMembers::SetInfo};
}

}  // namespace emulator
