// What every emulated device driver needs: the boot services it calls (the
// current platform's, so that each call is counted and takes virtual time
// like a real driver's), the private-data pattern that gets from a protocol
// pointer back to its owner, and the handle of a driver's binding.
//
// Private data: a protocol a device installs is the first member of a small
// standard-layout record whose second member points at the C++ object
// behind it, so an EFIAPI member given `This` finds its object:
//
//   ProtocolRecord<EFI_BLOCK_IO_PROTOCOL, AtaDisk> block_io_;
//   ...
//   AtaDisk* disk = OwnerOf<AtaDisk>(This);
#pragma once

#include <type_traits>

#include "uefi/uefi.h"
#include "uefi/protocols/driver_binding.h"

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
  return protocol != nullptr ? reinterpret_cast<Record*>(const_cast<std::remove_const_t<Protocol>*>(protocol))->owner
                             : nullptr;
}

// Installs `binding` on a new handle, which becomes both its ImageHandle and
// its DriverBindingHandle (an emulated driver is not loaded from an image).
// Returns the handle, null when the install fails.
EFI_HANDLE InstallDriverBinding(EFI_DRIVER_BINDING_PROTOCOL* binding);

// Whether a device object that is going away may still call the boot
// services to take its protocols off the platform: not once the boot has
// ended (nothing runs after that, and the limits that ended it would end it
// again), nor when the platform is gone.
bool CanWithdrawFromPlatform();
// Stops the driver on every controller it manages, then removes its binding.
void WithdrawDriver(EFI_DRIVER_BINDING_PROTOCOL* binding);

// True for a remaining device path that names nothing more to create.
inline bool IsEndOfPath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  return path != nullptr && path->Type == END_DEVICE_PATH_TYPE;
}

}  // namespace emulator
