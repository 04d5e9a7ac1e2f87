/*
 * Records start and end marks from the measurement protocol and can later tell which ones have no
 * partner. Both entry points recover the recorder from the interface pointer and meet in Mark,
 * which stamps the mark with the platform clock, logs it and stores it. Pairing is not tracked as
 * marks arrive; Unmatched works it out afresh from the stored list on each call.
 */
#include "emulator/hooks/performance_recorder.h"

#include <stdexcept>

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"
#include "emulator/hooks/wide_text.h"

namespace emulator {

PerformanceRecorder::PerformanceRecorder() : platform_(Platform::CurrentOrNull()) {
  if (platform_ == nullptr) throw std::logic_error("a performance recorder needs an emulated platform");
  instance_.protocol.StartMeasurement = StartEntry;
  instance_.protocol.EndMeasurement = EndEntry;
  instance_.owner = this;
  if (EFI_ERROR(platform_->Handles().InstallProtocolInterface(
          &handle_, &PERFORMANCE_MEASUREMENT_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &instance_.protocol)))
    throw std::logic_error("the performance recorder could not be installed");
}

PerformanceRecorder::~PerformanceRecorder() {
  // A handle means nothing on a platform other than its own, so both are checked before
  // uninstalling.
  if (Platform::CurrentOrNull() == platform_ && platform_->Handles().IsValid(handle_))
    platform_->Handles().UninstallProtocolInterface(handle_, &PERFORMANCE_MEASUREMENT_PROTOCOL_GUID,
                                                    &instance_.protocol);
}

EFI_STATUS EFIAPI PerformanceRecorder::StartEntry(PERFORMANCE_MEASUREMENT_PROTOCOL* This, EFI_HANDLE Handle,
                                                  const CHAR16* Token, const CHAR16* Module,
                                                  UINT64 Timestamp) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // The protocol is the first member of Instance, so its address is also that of the Instance;
  // moving it down would break this cast.
  return reinterpret_cast<Instance*>(This)->owner->Mark(true, Handle, Token, Module, Timestamp);
}

EFI_STATUS EFIAPI PerformanceRecorder::EndEntry(PERFORMANCE_MEASUREMENT_PROTOCOL* This, EFI_HANDLE Handle,
                                                const CHAR16* Token, const CHAR16* Module,
                                                UINT64 Timestamp) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return reinterpret_cast<Instance*>(This)->owner->Mark(false, Handle, Token, Module, Timestamp);
}

EFI_STATUS PerformanceRecorder::Mark(bool start, EFI_HANDLE handle, const CHAR16* token, const CHAR16* module,
                                     UINT64 timestamp) {
  MeasurementMark mark{start, handle, ReadWideText(token), std::nullopt, timestamp, platform_->Clock().Now()};
  if (module != nullptr) mark.module = ReadWideText(module);
  // The log line has to be built before the mark is moved into the list.
  AppendBootLog("measure", std::string(start ? "start " : "end ") + MeasurementName(mark));
  marks_.push_back(std::move(mark));
  return EFI_SUCCESS;
}

// Walks the ends in arrival order and gives each the nearest earlier unpaired start. For start,
// start, end of one token, the end at index 2 takes the start at 1, and the start at 0 is
// returned.
std::vector<MeasurementMark> PerformanceRecorder::Unmatched() const {
  std::vector<bool> paired(marks_.size(), false);
  for (size_t end = 0; end < marks_.size(); ++end) {
    if (marks_[end].start) continue;
    // The latest open start of the same measurement.
    for (size_t start = end; start-- > 0;) {
      const MeasurementMark& candidate = marks_[start];
      // Two absent modules compare equal, but an absent one differs from an empty string.
      if (candidate.start && !paired[start] && candidate.handle == marks_[end].handle &&
          candidate.token == marks_[end].token && candidate.module == marks_[end].module) {
        paired[start] = paired[end] = true;
        break;
      }
    }
  }
  std::vector<MeasurementMark> unmatched;
  for (size_t i = 0; i < marks_.size(); ++i)
    if (!paired[i]) unmatched.push_back(marks_[i]);
  return unmatched;
}

std::string MeasurementName(const MeasurementMark& mark) {
  std::string name = mark.module ? NarrowText(*mark.module) + ":" : std::string();
  return name + NarrowText(mark.token);
}

}  // namespace emulator
