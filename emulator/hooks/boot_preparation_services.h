// Two platform services the boot path calls just before an image starts:
// the error-log message screen (ERROR_LOG_SCREEN_PROTOCOL) and the ACPI S3
// save (EFI_ACPI_S3_SAVE_PROTOCOL). Each counts its calls and appends them
// to the boot log ("error-log-screen: show", "s3-save: save").
#pragma once

#include "protocols/error_log_screen.h"
#include "uefi/framework/acpi_s3_save.h"
#include "uefi/uefi.h"

namespace emulator {

class ErrorLogScreen {
 public:
  // Installs the protocol on a new handle of the current platform.
  ErrorLogScreen();
  ~ErrorLogScreen();
  ErrorLogScreen(const ErrorLogScreen&) = delete;
  ErrorLogScreen& operator=(const ErrorLogScreen&) = delete;

  UINT64 Shows() const { return shows_; }
  // What ShowErrLogMsgScreen answers; EFI_SUCCESS unless set.
  void SetAnswer(EFI_STATUS status) { answer_ = status; }

 private:
  struct Instance {
    ERROR_LOG_SCREEN_PROTOCOL protocol;
    ErrorLogScreen* owner;
  };
  static EFI_STATUS EFIAPI Show(ERROR_LOG_SCREEN_PROTOCOL* This) noexcept;

  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  UINT64 shows_ = 0;
  EFI_STATUS answer_ = EFI_SUCCESS;
};

class AcpiS3Save {
 public:
  AcpiS3Save();
  ~AcpiS3Save();
  AcpiS3Save(const AcpiS3Save&) = delete;
  AcpiS3Save& operator=(const AcpiS3Save&) = delete;

  UINT64 Saves() const { return saves_; }
  VOID* LastLegacyMemoryAddress() const { return last_address_; }

 private:
  struct Instance {
    EFI_ACPI_S3_SAVE_PROTOCOL protocol;
    AcpiS3Save* owner;
  };
  static EFI_STATUS EFIAPI GetLegacyMemorySize(EFI_ACPI_S3_SAVE_PROTOCOL* This, UINTN* Size) noexcept;
  static EFI_STATUS EFIAPI S3Save(EFI_ACPI_S3_SAVE_PROTOCOL* This, VOID* LegacyMemoryAddress) noexcept;

  Instance instance_{};
  EFI_HANDLE handle_ = nullptr;
  UINT64 saves_ = 0;
  VOID* last_address_ = nullptr;
};

}  // namespace emulator
