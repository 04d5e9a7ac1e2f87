// What the emulated devices share: the boot services they call (the current
// platform's, so that each call is counted and takes virtual time like a real
// driver's), and the private-data pattern that gets from a protocol pointer
// back to the C++ object behind it.
//
// Private data: a protocol a device installs is the first member of a small
// standard-layout record whose second member points at its owner, so an
// EFIAPI member given `This` finds its object:
//
//   ProtocolRecord<EFI_BLOCK_IO_PROTOCOL, AtaDisk> block_io_;
//   ...
//   AtaDisk* disk = OwnerOf<AtaDisk>(This);
#pragma once

#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "uefi/uefi.h"

namespace emulator {

EFI_BOOT_SERVICES* BootServices();

template <typename Protocol, typename Owner>
struct ProtocolRecord {
  Protocol protocol{};
  Owner* owner = nullptr;
};

template <typename Owner, typename Protocol>
Owner* OwnerOf(Protocol* protocol) {
  using Record = ProtocolRecord<std::remove_const_t<Protocol>, Owner>;
  static_assert(std::is_standard_layout_v<Record>);
  return protocol != nullptr
             ? reinterpret_cast<Record*>(const_cast<std::remove_const_t<Protocol>*>(protocol))->owner
             : nullptr;
}

// True for a remaining device path that names nothing more to create.
inline bool IsEndOfPath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return path != nullptr && path->Type == END_DEVICE_PATH_TYPE;
}

// Closes, straight in the current platform, the events of an object going
// away that its Stop did not close (the boot ended first): their notify
// functions would run on freed memory. Null and closed events are skipped.
void CloseEventsLeftOpen(std::initializer_list<EFI_EVENT> events);

// A platform-level handle with protocols, for devices that no driver
// creates (root bridges, host controllers built into the chipset). It takes
// its protocols off the platform again when destroyed, as long as the
// platform it was installed on lives.
class PlatformHandle {
 public:
  PlatformHandle() = default;
  PlatformHandle(const PlatformHandle&) = delete;
  PlatformHandle& operator=(const PlatformHandle&) = delete;
  ~PlatformHandle();

  EFI_STATUS Install(std::initializer_list<std::pair<const EFI_GUID*, VOID*>> protocols);
  EFI_HANDLE Handle() const { return handle_; }

 private:
  EFI_HANDLE handle_ = nullptr;
  UINT64 platform_ = 0;
  std::vector<std::pair<const EFI_GUID*, VOID*>> protocols_;
};

}  // namespace emulator
