/*
 * Lays a capsule header and a volume end to end in one buffer, whose address then goes into a HOB.
 */
#include "emulator/services/capsule_image.h"

#include <cstring>

#include "uefi/runtime_services.h"

namespace emulator {
namespace {

constexpr EFI_GUID kFlashUpdateCapsule = {0x3B6686BD, 0x0D76, 0x4030, {0xB7, 0x0E, 0xB5, 0x51, 0x9E, 0x2F, 0xC5, 0xA0}};

}  // namespace

CapsuleImage::CapsuleImage(const std::vector<UINT8>& volume) : bytes_(kHeaderSize, 0) {
  EFI_CAPSULE_HEADER header{};
  header.CapsuleGuid = kFlashUpdateCapsule;
  header.HeaderSize = kHeaderSize;
  // The size covers both parts: a 100-byte volume gives 132.
  header.CapsuleImageSize = static_cast<UINT32>(kHeaderSize + volume.size());
  std::memcpy(bytes_.data(), &header, sizeof(header));
  bytes_.insert(bytes_.end(), volume.begin(), volume.end());
}

void CapsuleImage::AddHob(HobList& hobs, UINT64 length) const {
  // The HOB holds a raw address, so bytes_ must not be resized afterwards.
  hobs.AddCapsuleVolume(reinterpret_cast<UINTN>(bytes_.data()), length == 0 ? bytes_.size() : length);
}

}  // namespace emulator
