// The HOB list the PEI phase would leave for DXE, built from data.
//
// The list always starts with the hand-off (PHIT) HOB, which carries the boot
// mode, and ends with the end-of-list HOB; the HOBs added in between keep
// their order. Every HOB is 8-byte aligned. Each change rebuilds the list and
// republishes it in the configuration table (EFI_HOB_LIST_GUID), so the
// address may change: drivers read it when they start.
#pragma once

#include <functional>
#include <vector>

#include "uefi/hob.h"

namespace emulator {

class HobList {
 public:
  explicit HobList(std::function<void(VOID*)> publish);

  void SetBootMode(UINT32 boot_mode);
  UINT32 BootMode() const { return boot_mode_; }
  // False when the data does not fit one HOB (HobLength is 16 bits).
  bool AddGuidHob(const EFI_GUID& name, const void* data, UINTN size);
  bool AddGuidHob(const EFI_GUID& name, const std::vector<UINT8>& data) {
    return AddGuidHob(name, data.data(), data.size());
  }
  void AddCapsule(EFI_PHYSICAL_ADDRESS base, UINT64 length);
  void AddFirmwareVolume(EFI_PHYSICAL_ADDRESS base, UINT64 length);
  // A capsule volume HOB (type 8): where PEI left a capsule for DXE.
  void AddCapsuleVolume(EFI_PHYSICAL_ADDRESS base, UINT64 length);

  VOID* Data() { return words_.data(); }
  UINTN Size() const { return words_.size() * sizeof(UINT64); }

 private:
  void Rebuild();

  std::function<void(VOID*)> publish_;
  UINT32 boot_mode_ = BOOT_WITH_FULL_CONFIGURATION;
  std::vector<std::vector<UINT8>> hobs_;  // the HOBs between PHIT and end, already laid out
  std::vector<UINT64> words_;             // the whole list, 8-byte aligned
};

}  // namespace emulator
