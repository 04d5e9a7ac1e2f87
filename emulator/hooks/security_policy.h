// The platform's scriptable security policy: EFI_SECURITY2_ARCH_PROTOCOL,
// whose FileAuthentication accepts or refuses every file, and records the
// size of each file it was asked about.
#pragma once

#include <vector>

#include "uefi/protocols/security2.h"

namespace emulator {

class SecurityPolicy {
 public:
  SecurityPolicy();
  SecurityPolicy(const SecurityPolicy&) = delete;
  SecurityPolicy& operator=(const SecurityPolicy&) = delete;

  EFI_STATUS Install();
  // EFI_SUCCESS accepts; an error (EFI_SECURITY_VIOLATION) refuses.
  void SetAnswer(EFI_STATUS answer) { answer_ = answer; }
  const std::vector<UINTN>& FileSizesAsked() const { return sizes_; }

 private:
  struct Record {
    EFI_SECURITY2_ARCH_PROTOCOL protocol;
    SecurityPolicy* owner;
  };
  static EFI_STATUS EFIAPI FileAuthentication(const EFI_SECURITY2_ARCH_PROTOCOL* This,
                                              const EFI_DEVICE_PATH_PROTOCOL* File, VOID* FileBuffer,
                                              UINTN FileSize, BOOLEAN BootPolicy) noexcept;

  Record record_{};
  EFI_STATUS answer_ = EFI_SUCCESS;
  std::vector<UINTN> sizes_;
};

}  // namespace emulator
