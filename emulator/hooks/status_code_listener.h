// The platform's status-code service (EFI_STATUS_CODE_RUNTIME_PROTOCOL):
// keeps every report it receives, with the virtual time it arrived at.
//
// Every report is also appended to the boot log as kind "status-code", text
// "type 0x00000001 value 0x03138000 instance 0". ReportStatusCode receives no
// interface pointer; as on real firmware there is one such service per
// platform, so a second listener while one lives is refused.
#pragma once

#include <optional>
#include <vector>

#include "uefi/protocols/status_code.h"
#include "uefi/uefi.h"

namespace emulator {

class Platform;

struct StatusCodeReport {
  EFI_STATUS_CODE_TYPE type;
  EFI_STATUS_CODE_VALUE value;
  UINT32 instance;
  std::optional<EFI_GUID> caller_id;  // nullopt when the caller passed none
  std::vector<UINT8> data;            // header and data of the extended data, empty without it
  UINT64 time;                        // virtual ticks
};

class StatusCodeListener {
 public:
  // Installs the service on a new handle of the current platform; throws
  // std::logic_error without a platform or while another listener lives.
  StatusCodeListener();
  ~StatusCodeListener();
  StatusCodeListener(const StatusCodeListener&) = delete;
  StatusCodeListener& operator=(const StatusCodeListener&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  const std::vector<StatusCodeReport>& Reports() const { return reports_; }
  // What ReportStatusCode answers; EFI_SUCCESS unless set.
  void SetAnswer(EFI_STATUS status) { answer_ = status; }

 private:
  static EFI_STATUS EFIAPI ReportEntry(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                       UINT32 Instance, const EFI_GUID* CallerId,
                                       const EFI_STATUS_CODE_DATA* Data) noexcept;
  EFI_STATUS Report(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                    const EFI_GUID* caller, const EFI_STATUS_CODE_DATA* data);

  Platform* platform_;
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS_CODE_RUNTIME_PROTOCOL protocol_{};
  EFI_STATUS answer_ = EFI_SUCCESS;
  std::vector<StatusCodeReport> reports_;
};

}  // namespace emulator
