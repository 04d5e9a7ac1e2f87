// The members of the Framework firmware volume protocol of an emulated volume.
#include "emulator/core/framework_firmware_volume.h"

#include "emulator/core/firmware_volume_answers.h"
#include "emulator/core/platform.h"

namespace emulator {
namespace {

// Framework volume attributes: reads enabled and possible, nothing else.
constexpr FRAMEWORK_EFI_FV_ATTRIBUTES kFrameworkReadEnableCap = 0x2;
constexpr FRAMEWORK_EFI_FV_ATTRIBUTES kFrameworkReadStatus = 0x4;
// Unlike the FV2 table's constant of the same name, this one has no lock bits; each is local to
// its own source file.
constexpr FRAMEWORK_EFI_FV_ATTRIBUTES kVolumeAttributes = kFrameworkReadEnableCap | kFrameworkReadStatus;

}  // namespace

// The Framework counterparts of the FV2 members. File reads and enumeration go to the same Answer
// functions, so both protocols give the same results for a volume; only ReadSection can depart
// from that, when an answer has been set on the object.
struct FrameworkVolumeMembers {
  static EFI_STATUS EFIAPI GetVolumeAttributes(EFI_FIRMWARE_VOLUME_PROTOCOL*,
                                               FRAMEWORK_EFI_FV_ATTRIBUTES* attributes) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume.GetVolumeAttributes");
    if (attributes == nullptr) return EFI_INVALID_PARAMETER;
    *attributes = kVolumeAttributes;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetVolumeAttributes(EFI_FIRMWARE_VOLUME_PROTOCOL*,
                                               FRAMEWORK_EFI_FV_ATTRIBUTES* attributes) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume.SetVolumeAttributes");
    // As in FV2, the current attributes are reported along with the failure.
    if (attributes != nullptr) *attributes = kVolumeAttributes;
    return EFI_INVALID_PARAMETER;  // none of the attributes can be changed
  }

  static EFI_STATUS EFIAPI ReadFile(EFI_FIRMWARE_VOLUME_PROTOCOL* This, const EFI_GUID* name, VOID** buffer,
                                    UINTN* buffer_size, EFI_FV_FILETYPE* found_type,
                                    EFI_FV_FILE_ATTRIBUTES* file_attributes,
                                    UINT32* authentication_status) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume.ReadFile");
    return AnswerReadFile(Owner(This)->volume_, name, buffer, buffer_size, found_type, file_attributes,
                          authentication_status);
  }

  // Serves the volume's real section unless read_section_answer is set. A set answer replaces the
  // lookup completely: name, type and instance are then ignored, and every call gets the same
  // reply.
  static EFI_STATUS EFIAPI ReadSection(EFI_FIRMWARE_VOLUME_PROTOCOL* This, const EFI_GUID* name,
                                       EFI_SECTION_TYPE type, UINTN instance, VOID** buffer, UINTN* buffer_size,
                                       UINT32* authentication_status) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume.ReadSection");
    const FrameworkFirmwareVolumeProtocol* self = Owner(This);
    if (!self->read_section_answer)
      return AnswerReadSection(self->volume_, name, type, instance, buffer, buffer_size, authentication_status);
    // AnswerReadSection is bypassed on this path, so its pointer checks are repeated here. `name`
    // is left out because it is not used.
    if (buffer == nullptr || buffer_size == nullptr || authentication_status == nullptr)
      return EFI_INVALID_PARAMETER;
    const auto& answer = *self->read_section_answer;
    *authentication_status = 0;
    // Without this flag *buffer and *buffer_size stay as the caller set them, and only the
    // statuses are reported.
    if (answer.buffer) {
      EFI_STATUS status = HandOutVolumeData(answer.data, buffer, buffer_size);
      // Only a real error, such as a failed pool allocation, ends the call here.
      // EFI_WARN_BUFFER_TOO_SMALL is not an error to EFI_ERROR, so a truncated copy still returns
      // the configured status.
      if (EFI_ERROR(status)) return status;
    }
    // This may be an error status even though data was handed out above; the caller then has both.
    return answer.status;
  }

  static EFI_STATUS EFIAPI WriteFile(EFI_FIRMWARE_VOLUME_PROTOCOL*, UINT32, FRAMEWORK_EFI_FV_WRITE_POLICY,
                                     FRAMEWORK_EFI_FV_WRITE_FILE_DATA*) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume.WriteFile");
    return EFI_WRITE_PROTECTED;
  }

  static EFI_STATUS EFIAPI GetNextFile(EFI_FIRMWARE_VOLUME_PROTOCOL* This, VOID* key, EFI_FV_FILETYPE* file_type,
                                       EFI_GUID* name, EFI_FV_FILE_ATTRIBUTES* attributes, UINTN* size) noexcept {
    Platform::Current().ServiceCall("FirmwareVolume.GetNextFile");
    return AnswerGetNextFile(Owner(This)->volume_, key, file_type, name, attributes, size);
  }

  static FrameworkFirmwareVolumeProtocol* Owner(const EFI_FIRMWARE_VOLUME_PROTOCOL* protocol) {
    return FrameworkFirmwareVolumeProtocol::Owner(protocol);
  }
};

// FirmwareVolumeProtocol cannot be copied, so this object only refers to `volume`, which must
// outlive it.
FrameworkFirmwareVolumeProtocol::FrameworkFirmwareVolumeProtocol(const FirmwareVolumeProtocol& volume)
    : volume_(volume) {
  // Lets Owner get from the `This` pointer of a call back to this object.
  block_.owner = this;
  // Filled by position like the FV2 table, but it ends after the key size and the parent handle:
  // there are no GetInfo and SetInfo entries. The key size must match the UINTN index that
  // AnswerGetNextFile reads and writes.
  block_.protocol = {FrameworkVolumeMembers::GetVolumeAttributes,
                     FrameworkVolumeMembers::SetVolumeAttributes,
                     FrameworkVolumeMembers::ReadFile,
                     FrameworkVolumeMembers::ReadSection,
                     FrameworkVolumeMembers::WriteFile,
                     FrameworkVolumeMembers::GetNextFile,
                     sizeof(UINTN),
                     nullptr};
}

}  // namespace emulator
