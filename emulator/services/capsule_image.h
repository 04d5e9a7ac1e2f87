// A capsule that the operating system left for a flash update: an
// EFI_CAPSULE_HEADER followed by a firmware volume in the PI form, kept at a
// fixed address for the platform's lifetime, and announced by a capsule
// volume HOB.
//
//   emulator::CapsuleImage capsule(EncodePiFirmwareVolume(volume));
//   capsule.AddHob(platform.Hobs());          // base and length of the whole capsule
#pragma once

#include <vector>

#include "emulator/core/hob_list.h"
#include "uefi/uefi.h"

namespace emulator {

class CapsuleImage {
 public:
  explicit CapsuleImage(const std::vector<UINT8>& volume);

  // The capsule volume HOB covers `length` bytes (the whole capsule when 0).
  void AddHob(HobList& hobs, UINT64 length = 0) const;
  std::vector<UINT8>& Bytes() { return bytes_; }
  // Offset of the volume: the capsule header's HeaderSize.
  static constexpr UINT32 kHeaderSize = 32;

 private:
  std::vector<UINT8> bytes_;
};

}  // namespace emulator
