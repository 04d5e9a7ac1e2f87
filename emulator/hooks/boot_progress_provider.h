// A BOOT_PROGRESS_PROTOCOL provider: keeps every Update it receives and
// draws the position as a bar along the bottom of the graphics output (when
// there is one), so that the progress shows in the screen pictures. Each
// update is appended to the boot log as kind "progress", text
// "position 0x10000000 of 0xFFFFFFFF extra 0". Up to four may live at once.
#pragma once

#include <vector>

#include "protocols/boot_progress.h"
#include "uefi/uefi.h"

namespace emulator {

struct ProgressReport {
  UINT64 position;
  UINT64 full_scale;
  UINT64 extra;
};

class BootProgressProvider {
 public:
  BootProgressProvider();
  ~BootProgressProvider();
  BootProgressProvider(const BootProgressProvider&) = delete;
  BootProgressProvider& operator=(const BootProgressProvider&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  const std::vector<ProgressReport>& Reports() const { return reports_; }

 private:
  template <size_t Slot>
  static EFI_STATUS EFIAPI UpdateEntry(UINT64 Position, UINT64 FullScale, UINT64 Extra) noexcept;
  void Update(const ProgressReport& report);

  size_t slot_;
  EFI_HANDLE handle_ = nullptr;
  BOOT_PROGRESS_PROTOCOL protocol_{};
  std::vector<ProgressReport> reports_;
};

}  // namespace emulator
