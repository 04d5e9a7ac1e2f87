// The platform's performance recorder (PERFORMANCE_MEASUREMENT_PROTOCOL):
// keeps every start and end mark it receives, with its handle, token,
// module and the virtual time it arrived at.
//
// Every mark is also appended to the boot log as kind "measure", text
// "start <token>" or "end <token>", the token prefixed by "<module>:" when a
// module was given, so that marks interleave with the other records of the
// boot (milestones, variable writes, ...).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "protocols/performance_measurement.h"
#include "uefi/uefi.h"

namespace emulator {

class Platform;

struct MeasurementMark {
  bool start;  // false for an end mark
  EFI_HANDLE handle;
  std::u16string token;
  std::optional<std::u16string> module;  // nullopt when the caller passed none
  UINT64 timestamp;                      // as passed; 0 asks the recorder for the time
  UINT64 time;                           // virtual ticks when the mark arrived
};

class PerformanceRecorder {
 public:
  // Installs the recorder on a new handle of the current platform; throws
  // std::logic_error without a platform.
  PerformanceRecorder();
  ~PerformanceRecorder();
  PerformanceRecorder(const PerformanceRecorder&) = delete;
  PerformanceRecorder& operator=(const PerformanceRecorder&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  const std::vector<MeasurementMark>& Marks() const { return marks_; }

  // The marks that pair up with nothing, in the order they arrived: an end
  // without an open start of the same handle, token and module, and every
  // start still open at the end. Nested measurements of one token pair
  // innermost first.
  std::vector<MeasurementMark> Unmatched() const;

 private:
  struct Instance {
    PERFORMANCE_MEASUREMENT_PROTOCOL protocol;
    PerformanceRecorder* owner;
  };
  static EFI_STATUS EFIAPI StartEntry(PERFORMANCE_MEASUREMENT_PROTOCOL* This, EFI_HANDLE Handle,
                                      const CHAR16* Token, const CHAR16* Module, UINT64 Timestamp) noexcept;
  static EFI_STATUS EFIAPI EndEntry(PERFORMANCE_MEASUREMENT_PROTOCOL* This, EFI_HANDLE Handle,
                                    const CHAR16* Token, const CHAR16* Module, UINT64 Timestamp) noexcept;
  EFI_STATUS Mark(bool start, EFI_HANDLE handle, const CHAR16* token, const CHAR16* module, UINT64 timestamp);

  Platform* platform_;
  EFI_HANDLE handle_ = nullptr;
  Instance instance_{};
  std::vector<MeasurementMark> marks_;
};

// The text of a mark as the boot log shows it ("BootManager:ConnectDevices", "DXE").
std::string MeasurementName(const MeasurementMark& mark);

}  // namespace emulator
