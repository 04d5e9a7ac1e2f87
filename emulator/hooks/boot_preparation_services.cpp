/*
 * Provides two small protocols, an error log screen and an S3 save, that do no real work: their
 * calls are counted or answered with fixed values and noted in the boot log. Each object installs
 * its protocol on construction and removes it on destruction, if a platform still exists.
 */
#include "emulator/hooks/boot_preparation_services.h"

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"

namespace emulator {

ErrorLogScreen::ErrorLogScreen() {
  instance_.owner = this;
  instance_.protocol.ShowErrLogMsgScreen = Show;
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &ERROR_LOG_SCREEN_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &instance_.protocol);
}

ErrorLogScreen::~ErrorLogScreen() {
  if (Platform* platform = Platform::CurrentOrNull())
    platform->Handles().UninstallProtocolInterface(handle_, &ERROR_LOG_SCREEN_PROTOCOL_GUID, &instance_.protocol);
}

EFI_STATUS EFIAPI ErrorLogScreen::Show(ERROR_LOG_SCREEN_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // Works because the protocol lies at the start of Instance, which puts the owner within reach of
  // This.
  ErrorLogScreen* self = reinterpret_cast<Instance*>(This)->owner;
  ++self->shows_;
  AppendBootLog("error-log-screen", "show");
  // The answer may be an error; the call has been counted and logged by then all the same.
  return self->answer_;
}

AcpiS3Save::AcpiS3Save() {
  instance_.owner = this;
  instance_.protocol.GetLegacyMemorySize = GetLegacyMemorySize;
  instance_.protocol.S3Save = S3Save;
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &EFI_ACPI_S3_SAVE_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &instance_.protocol);
}

AcpiS3Save::~AcpiS3Save() {
  if (Platform* platform = Platform::CurrentOrNull())
    platform->Handles().UninstallProtocolInterface(handle_, &EFI_ACPI_S3_SAVE_PROTOCOL_GUID, &instance_.protocol);
}

// Answers zero bytes, so a caller has no legacy memory to set aside for S3Save.
EFI_STATUS EFIAPI AcpiS3Save::GetLegacyMemorySize(EFI_ACPI_S3_SAVE_PROTOCOL* This, UINTN* Size) noexcept {
  if (This == nullptr || Size == nullptr) return EFI_INVALID_PARAMETER;
  *Size = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI AcpiS3Save::S3Save(EFI_ACPI_S3_SAVE_PROTOCOL* This, VOID* LegacyMemoryAddress) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  AcpiS3Save* self = reinterpret_cast<Instance*>(This)->owner;
  ++self->saves_;
  // The address is kept but not read or written through, so null is accepted too.
  self->last_address_ = LegacyMemoryAddress;
  AppendBootLog("s3-save", "save");
  return EFI_SUCCESS;
}

}  // namespace emulator
