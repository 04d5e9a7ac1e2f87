// The Framework MP services protocol of the emulated board: a list of
// processors, each with its APIC id and whether it is enabled. Processor 0
// is the boot processor. Only the information members are served; starting
// code on other processors answers EFI_UNSUPPORTED.
//
//   emulator::MpServices mp({{0, true}, {2, true}, {4, false}});
#pragma once

#include <vector>

#include "uefi/framework/mp_services.h"
#include "uefi/uefi.h"

namespace emulator {

struct EmulatedProcessor {
  UINT32 apic_id;
  bool enabled;
};

class MpServices {
 public:
  // Installs the protocol on a new handle of the current platform.
  explicit MpServices(std::vector<EmulatedProcessor> processors);
  MpServices(const MpServices&) = delete;
  MpServices& operator=(const MpServices&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  const std::vector<EmulatedProcessor>& Processors() const { return processors_; }

 private:
  static MpServices* Owner(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL* protocol) {
    return reinterpret_cast<Block*>(protocol)->owner;
  }
  friend struct MpServicesMembers;

  struct Block {
    FRAMEWORK_EFI_MP_SERVICES_PROTOCOL protocol;
    MpServices* owner;
  };
  Block block_;
  EFI_HANDLE handle_ = nullptr;
  std::vector<EmulatedProcessor> processors_;
};

}  // namespace emulator
