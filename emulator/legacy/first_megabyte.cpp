/*
 * Models the memory below 1 MiB as one byte array and plays the chipset's lock over its top 256
 * KiB. The protocol functions get no pointer to the model, so they reach the one live object
 * through gCurrent and all end in Change. Nothing stops a store at the moment it is made: a later
 * check compares each locked block with its snapshot, records the differences and copies the old
 * bytes back. Write updates both copies, so the platform's own writes never show up as
 * differences.
 */
#include "emulator/legacy/first_megabyte.h"

#include <cstring>
#include <stdexcept>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

// Set by the constructor and cleared by the destructor. The protocol functions use it without a
// null test, so a model must be alive whenever they are called.
FirstMegabyte* gCurrent = nullptr;

EFI_STATUS EFIAPI RegionDecode(EFI_LEGACY_REGION_PROTOCOL*, UINT32 start, UINT32 length, BOOLEAN* on) {
  // Refused before Change, so such a call does not appear in RegionCalls().
  if (on == nullptr) return EFI_INVALID_PARAMETER;
  return gCurrent->Change(RegionCallKind::Decode, start, length, nullptr);
}
EFI_STATUS EFIAPI RegionLock(EFI_LEGACY_REGION_PROTOCOL*, UINT32 start, UINT32 length, UINT32* granularity) {
  return gCurrent->Change(RegionCallKind::Lock, start, length, granularity);
}
EFI_STATUS EFIAPI RegionBootLock(EFI_LEGACY_REGION_PROTOCOL*, UINT32 start, UINT32 length,
                                 UINT32* granularity) {
  // Change treats BootLock just like Lock; only the recorded kind tells them apart.
  return gCurrent->Change(RegionCallKind::BootLock, start, length, granularity);
}
EFI_STATUS EFIAPI RegionUnLock(EFI_LEGACY_REGION_PROTOCOL*, UINT32 start, UINT32 length, UINT32* granularity) {
  return gCurrent->Change(RegionCallKind::UnLock, start, length, granularity);
}

std::string Hex(UINT32 value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%X", value);
  return text;
}

}  // namespace

FirstMegabyte::FirstMegabyte() : bytes_(kFirstMegabyteSize, 0), snapshot_(kFirstMegabyteSize - kShadowStart, 0) {
  // Thrown before gCurrent is touched, and a failed constructor runs no destructor, so the first
  // model stays registered.
  if (gCurrent != nullptr) throw std::logic_error("an emulated first megabyte already exists");
  gCurrent = this;
  // Memory and snapshot both start as zeros, so the locked blocks already match and the first
  // check finds nothing.
  locked_.fill(true);
  // Hands out a raw pointer into bytes_, which must therefore never be resized.
  Platform::Current().Memory().AttachFirstMegabyte(bytes_.data(), kLowPagesStart, kLowPagesEnd);
  protocol_ = {RegionDecode, RegionLock, RegionBootLock, RegionUnLock};
}

FirstMegabyte::~FirstMegabyte() {
  // The platform may already be gone when the model is destroyed.
  if (Platform* platform = Platform::CurrentOrNull()) platform->Memory().DetachFirstMegabyte();
  gCurrent = nullptr;
}

FirstMegabyte* FirstMegabyte::Current() { return gCurrent; }

std::span<const UINT8> FirstMegabyte::Read(UINT32 address, UINT32 length) const {
  // Testing the address first keeps the subtraction from wrapping, and subtracting avoids an
  // overflowing address + length. For 0xFFFFF and length 2, 2 > 1 throws; an empty read at
  // 0x100000 is allowed.
  if (address > kFirstMegabyteSize || length > kFirstMegabyteSize - address)
    throw std::out_of_range("read past the first megabyte");
  return {bytes_.data() + address, length};
}

void FirstMegabyte::Write(UINT32 address, std::span<const UINT8> data) {
  if (address > kFirstMegabyteSize || data.size() > kFirstMegabyteSize - address)
    throw std::out_of_range("write past the first megabyte");
  std::memcpy(bytes_.data() + address, data.data(), data.size());
  // The platform's own writes stand: the snapshot follows them.
  for (UINT32 at = address; at < address + data.size(); ++at)
    if (at >= kShadowStart) snapshot_[at - kShadowStart] = bytes_[at];
}

void FirstMegabyte::WriteU16(UINT32 address, UINT16 value) {
  // Low byte first whatever the host's order: 0x1234 is stored as 34 12.
  const UINT8 bytes[2] = {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8)};
  Write(address, bytes);
}

void FirstMegabyte::WriteU32(UINT32 address, UINT32 value) {
  const UINT8 bytes[4] = {static_cast<UINT8>(value), static_cast<UINT8>(value >> 8),
                          static_cast<UINT8>(value >> 16), static_cast<UINT8>(value >> 24)};
  Write(address, bytes);
}

UINT16 FirstMegabyte::ReadU16(UINT32 address) const {
  auto b = Read(address, 2);
  return static_cast<UINT16>(b[0] | (b[1] << 8));
}

UINT32 FirstMegabyte::ReadU32(UINT32 address) const {
  auto b = Read(address, 4);
  // The top byte is widened before the shift, since as an int a value of 0x80 or more would reach
  // the sign bit.
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<UINT32>(b[3]) << 24);
}

void FirstMegabyte::Install() {
  EFI_HANDLE handle = nullptr;
  Platform::Current().Handles().InstallProtocolInterface(&handle, &EFI_LEGACY_REGION_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &protocol_);
}

bool FirstMegabyte::BlockLocked(UINT32 address) const {
  // The range tests also guard the index; addresses outside the shadow area count as unlocked.
  // 0xC8000 gives 0x8000 / 0x4000, block 2.
  return address >= kShadowStart && address < kFirstMegabyteSize && locked_[(address - kShadowStart) / kShadowBlockSize];
}

bool FirstMegabyte::RegionLocked() const {
  for (UINT32 at = kLegacyRegionStart; at < kFirstMegabyteSize; at += kShadowBlockSize)
    if (!BlockLocked(at)) return false;
  return true;
}

void FirstMegabyte::CheckBlock(size_t block) {
  // An unlocked block may differ freely; its snapshot is renewed when it is locked again.
  if (!locked_[block]) return;
  const UINT32 base = kShadowStart + static_cast<UINT32>(block) * kShadowBlockSize;
  UINT8* live = bytes_.data() + base;
  UINT8* kept = snapshot_.data() + (base - kShadowStart);
  if (std::memcmp(live, kept, kShadowBlockSize) == 0) return;
  for (UINT32 i = 0; i < kShadowBlockSize;) {
    if (live[i] == kept[i]) {
      ++i;
      continue;
    }
    // Each unbroken run of changed bytes becomes one record. A four-byte store whose third byte
    // keeps its old value gives two, of lengths 2 and 1. Copying the run back also keeps the next
    // check from recording it again.
    UINT32 run = i;
    while (run < kShadowBlockSize && live[run] != kept[run]) ++run;
    locked_writes_.push_back({base + i, run - i});
    Platform::Current().Faults().Record("legacy-region-locked-write",
                                        std::to_string(run - i) + " bytes written at " + Hex(base + i) +
                                            " while the legacy region was locked");
    std::memcpy(live + i, kept + i, run - i);  // read-only memory kept its bytes
    i = run;
  }
}

void FirstMegabyte::CheckLockedBlocks() {
  for (size_t block = 0; block < kBlocks; ++block) CheckBlock(block);
}

const std::vector<LockedWrite>& FirstMegabyte::LockedWrites() {
  CheckLockedBlocks();
  return locked_writes_;
}

EFI_STATUS FirstMegabyte::Change(RegionCallKind kind, UINT32 start, UINT32 length, UINT32* granularity) {
  // Recorded before any test, so refused calls are listed too.
  calls_.push_back({kind, start, length});
  // Must come before the lock states change: once a block is unlocked, CheckBlock skips it and
  // earlier writes would go unseen.
  CheckLockedBlocks();
  if (start < kShadowStart || length == 0 || start > kFirstMegabyteSize || length > kFirstMegabyteSize - start)
    return EFI_INVALID_PARAMETER;
  // Decode changes no lock state.
  if (kind == RegionCallKind::Decode) return EFI_SUCCESS;
  const EFI_STATUS status = kind == RegionCallKind::UnLock ? unlock_status : lock_status;
  if (EFI_ERROR(status)) return status;
  if (granularity != nullptr) *granularity = kShadowBlockSize;
  // Whole blocks change state, as the chipset switches them.
  const size_t first = (start - kShadowStart) / kShadowBlockSize;
  // The block of the last byte, hence the -1. Start 0xE0000 with length 0x4001 covers blocks 8 and
  // 9; with length 0x4000 only block 8.
  const size_t last = (start + length - 1 - kShadowStart) / kShadowBlockSize;
  for (size_t block = first; block <= last; ++block) {
    const bool lock = kind != RegionCallKind::UnLock;
    // Locking an unlocked block makes its present bytes the ones to keep. A block already locked
    // needs no copy, as the check above has just made both sides equal.
    if (lock && !locked_[block]) {
      const UINT32 offset = static_cast<UINT32>(block) * kShadowBlockSize;
      std::memcpy(snapshot_.data() + offset, bytes_.data() + kShadowStart + offset, kShadowBlockSize);
    }
    locked_[block] = lock;
  }
  return EFI_SUCCESS;
}

}  // namespace emulator
