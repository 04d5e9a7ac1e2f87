/*
 * Builds a hand-off block list in one contiguous buffer and gives its address to a publish
 * callback. The adding methods store a finished block in hobs_ and SetBootMode changes the mode;
 * each then calls Rebuild, which lays out the hand-off table, the stored blocks in order of
 * addition and the end marker. A rebuild may move the buffer, so addresses from an earlier list
 * must not be kept.
 */
#include "emulator/core/hob_list.h"

#include <cstring>

#include "uefi/firmware_volume_header.h"

namespace emulator {
namespace {

constexpr UINT32 kHandoffVersion = 0x0009;
// The memory the hand-off HOB describes; the emulated platform has no other.
constexpr EFI_PHYSICAL_ADDRESS kMemoryBottom = 0x00100000;
constexpr EFI_PHYSICAL_ADDRESS kMemoryTop = 0x80000000;

// Rounds the block up to a multiple of 8 and fills the padding with zeros, so that the next one
// starts aligned: a size of 29 gives (29 + 7) & ~7 = 32, and 32 stays 32. The header records the
// rounded length.
std::vector<UINT8> Hob(UINT16 type, UINTN size) {
  std::vector<UINT8> hob((size + 7) & ~UINTN{7}, 0);
  EFI_HOB_GENERIC_HEADER header{type, static_cast<UINT16>(hob.size()), 0};
  std::memcpy(hob.data(), &header, sizeof(header));
  return hob;
}

}  // namespace

HobList::HobList(std::function<void(VOID*)> publish) : publish_(std::move(publish)) {
  // Built now, published by the owner once its tables exist.
  auto publish_later = std::move(publish_);
  Rebuild();
  // From here on, each Rebuild reports the new list.
  publish_ = std::move(publish_later);
}

void HobList::SetBootMode(UINT32 boot_mode) {
  boot_mode_ = boot_mode;
  Rebuild();
}

bool HobList::AddGuidHob(const EFI_GUID& name, const void* data, UINTN size) {
  UINTN total = sizeof(EFI_HOB_GUID_TYPE) + size;
  // The length field has 16 bits. 0xFFF8 is the largest multiple of 8 that fits; 0xFFF9 would
  // round up to 0x10000 and be stored as 0.
  if (total > 0xFFF8) return false;
  std::vector<UINT8> hob = Hob(EFI_HOB_TYPE_GUID_EXTENSION, total);
  std::memcpy(hob.data() + offsetof(EFI_HOB_GUID_TYPE, Name), &name, sizeof(name));
  // Without data the pointer is not touched, so it may be null when size is 0.
  if (size != 0) std::memcpy(hob.data() + sizeof(EFI_HOB_GUID_TYPE), data, size);
  hobs_.push_back(std::move(hob));
  Rebuild();
  return true;
}

void HobList::AddCapsule(EFI_PHYSICAL_ADDRESS base, UINT64 length) {
  std::vector<UINT8> hob = Hob(EFI_HOB_TYPE_UEFI_CAPSULE, sizeof(EFI_HOB_UEFI_CAPSULE));
  std::memcpy(hob.data() + offsetof(EFI_HOB_UEFI_CAPSULE, BaseAddress), &base, sizeof(base));
  std::memcpy(hob.data() + offsetof(EFI_HOB_UEFI_CAPSULE, Length), &length, sizeof(length));
  hobs_.push_back(std::move(hob));
  Rebuild();
}

void HobList::AddCapsuleVolume(EFI_PHYSICAL_ADDRESS base, UINT64 length) {
  std::vector<UINT8> hob = Hob(EFI_HOB_TYPE_CV, sizeof(EFI_HOB_CAPSULE_VOLUME));
  std::memcpy(hob.data() + offsetof(EFI_HOB_CAPSULE_VOLUME, BaseAddress), &base, sizeof(base));
  std::memcpy(hob.data() + offsetof(EFI_HOB_CAPSULE_VOLUME, Length), &length, sizeof(length));
  hobs_.push_back(std::move(hob));
  Rebuild();
}

void HobList::AddFirmwareVolume(EFI_PHYSICAL_ADDRESS base, UINT64 length) {
  std::vector<UINT8> hob = Hob(EFI_HOB_TYPE_FV, sizeof(EFI_HOB_FIRMWARE_VOLUME));
  std::memcpy(hob.data() + offsetof(EFI_HOB_FIRMWARE_VOLUME, BaseAddress), &base, sizeof(base));
  std::memcpy(hob.data() + offsetof(EFI_HOB_FIRMWARE_VOLUME, Length), &length, sizeof(length));
  hobs_.push_back(std::move(hob));
  Rebuild();
}

void HobList::Rebuild() {
  UINTN size = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_GENERIC_HEADER);
  for (const auto& hob : hobs_) size += hob.size();
  // Elements of 64 bits keep the buffer aligned for the headers, and the division loses nothing
  // because the parts are multiples of 8.
  words_.assign(size / sizeof(UINT64), 0);
  auto* out = reinterpret_cast<UINT8*>(words_.data());

  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof(EFI_HOB_HANDOFF_INFO_TABLE), 0};
  handoff.Version = kHandoffVersion;
  handoff.BootMode = boot_mode_;
  handoff.EfiMemoryTop = kMemoryTop;
  handoff.EfiMemoryBottom = kMemoryBottom;
  handoff.EfiFreeMemoryTop = kMemoryTop;
  handoff.EfiFreeMemoryBottom = kMemoryBottom;
  // Holds the address of the end marker itself, which takes up the last header-sized piece of the
  // buffer.
  handoff.EfiEndOfHobList =
      reinterpret_cast<EFI_PHYSICAL_ADDRESS>(out + size - sizeof(EFI_HOB_GENERIC_HEADER));
  std::memcpy(out, &handoff, sizeof(handoff));
  UINTN offset = sizeof(handoff);
  for (const auto& hob : hobs_) {
    std::memcpy(out + offset, hob.data(), hob.size());
    offset += hob.size();
  }
  EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  std::memcpy(out + offset, &end, sizeof(end));
  // Called once the list is complete, since the receiver may read it at once.
  if (publish_) publish_(words_.data());
}

}  // namespace emulator
