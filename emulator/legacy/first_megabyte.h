// The emulated first megabyte of physical memory and the chipset's shadow
// RAM control over its top, as the legacy region protocol drives it.
//
//   0x00000 .. 0x0FFFF   real-mode data (zero)
//   0x10000 .. 0x9EFFF   pages the platform hands out below 1 MiB (AllocatePages)
//   0xC0000 .. 0xDFFFF   option-ROM shadow area (description strings live here)
//   0xE0000 .. 0xFFFFF   legacy region: the legacy BIOS's image and tables
//
// The shadow area 0xC0000-0xFFFFF is switched in 16 KiB blocks. A locked
// block is read-only, as on a real chipset: a write into it made while it is
// locked does not stick. The model sees such writes when it next looks (each
// Lock/UnLock and every query), records them (LockedWrites() and the
// platform's fault log, kind "legacy-region-locked-write") and puts the
// block back as it was.
//
//   emulator::FirstMegabyte low;        // attaches itself to the platform's pages
//   low.Write(0xC8000, bytes);          // the platform's own setup: always sticks
//   low.Install();                      // EFI_LEGACY_REGION_PROTOCOL on a new handle
//   EXPECT_TRUE(low.RegionLocked());    // 0xE0000-0xFFFFF locked
//   EXPECT_TRUE(low.LockedWrites().empty());
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "uefi/framework/legacy_region.h"

namespace emulator {

constexpr UINT32 kFirstMegabyteSize = 0x100000;
constexpr UINT32 kShadowStart = 0xC0000;
constexpr UINT32 kLegacyRegionStart = 0xE0000;
constexpr UINT32 kLegacyRegionLength = 0x20000;
constexpr UINT32 kShadowBlockSize = 0x4000;
constexpr UINT32 kLowPagesStart = 0x10000;
constexpr UINT32 kLowPagesEnd = 0x9F000;

enum class RegionCallKind { Decode, Lock, BootLock, UnLock };

struct RegionCall {
  RegionCallKind kind;
  UINT32 start;
  UINT32 length;
};

// A run of bytes that changed inside a locked block.
struct LockedWrite {
  UINT32 address;
  UINT32 length;
};

class FirstMegabyte {
 public:
  // On the current platform: page requests below 1 MiB come from here. The
  // whole shadow area starts locked.
  FirstMegabyte();
  FirstMegabyte(const FirstMegabyte&) = delete;
  FirstMegabyte& operator=(const FirstMegabyte&) = delete;
  ~FirstMegabyte();

  // The model that serves the host build's low-memory seam (null: none).
  static FirstMegabyte* Current();

  UINT8* Bytes() { return bytes_.data(); }
  std::span<const UINT8> Read(UINT32 address, UINT32 length) const;
  // A write by the platform itself (setup, the legacy BIOS's own code):
  // it sticks whatever the lock state.
  void Write(UINT32 address, std::span<const UINT8> data);
  void WriteU16(UINT32 address, UINT16 value);
  void WriteU32(UINT32 address, UINT32 value);
  UINT16 ReadU16(UINT32 address) const;
  UINT32 ReadU32(UINT32 address) const;

  // Publishes the legacy region protocol on a new handle.
  void Install();
  EFI_LEGACY_REGION_PROTOCOL* Protocol() { return &protocol_; }
  // What Lock and UnLock return (the range is checked first).
  EFI_STATUS lock_status = EFI_SUCCESS;
  EFI_STATUS unlock_status = EFI_SUCCESS;

  // Every block of 0xE0000-0xFFFFF is locked.
  bool RegionLocked() const;
  bool BlockLocked(UINT32 address) const;
  const std::vector<RegionCall>& RegionCalls() const { return calls_; }
  // Writes found in locked blocks so far (looks once more first).
  const std::vector<LockedWrite>& LockedWrites();
  // Looks for writes into locked blocks now.
  void CheckLockedBlocks();

  EFI_STATUS Change(RegionCallKind kind, UINT32 start, UINT32 length, UINT32* granularity);

 private:
  static constexpr size_t kBlocks = (kFirstMegabyteSize - kShadowStart) / kShadowBlockSize;
  void CheckBlock(size_t block);

  std::vector<UINT8> bytes_;
  std::array<bool, kBlocks> locked_{};
  std::vector<UINT8> snapshot_;  // the shadow area as it was when each locked block was locked
  std::vector<RegionCall> calls_;
  std::vector<LockedWrite> locked_writes_;
  EFI_LEGACY_REGION_PROTOCOL protocol_{};
};

}  // namespace emulator
