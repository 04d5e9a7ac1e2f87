// The frame every emulated device driver shares: a UEFI driver-model driver
// whose EFI_DRIVER_BINDING_PROTOCOL is installed on a handle of its own, so
// that ConnectController finds it like any driver dispatched from a firmware
// volume, and whose Supported/Start/Stop are member functions.
//
// Every member that booting code reaches (the binding here, each device's
// protocol members) is an EFIAPI function that catches nothing and throws
// nothing: no exception crosses into booting code. The services a driver
// calls are the platform's boot services, through the system table, as on
// real firmware, so they count as calls and move the virtual clock.
//
// Frames of these members may be skipped when a boot ends inside a service
// they call (EndBoot jumps back to the runner), so they keep no heap-owning
// locals across such calls: what must live goes into the driver object.
#pragma once

#include "uefi/uefi.h"
#include "uefi/protocols/driver_binding.h"

namespace emulator {

// The boot services of the current platform.
EFI_BOOT_SERVICES* BootServices();

// Finds the object that embeds `member` as its first field. Protocol
// instances are laid out as { protocol; owner pointer }, so the pointer a
// member function receives as This leads back to the device.
template <typename Protocol, typename Owner>
struct ProtocolInstance {
  Protocol protocol;
  Owner* owner;
};
template <typename Owner, typename Protocol>
Owner* OwnerOf(Protocol* protocol) {
  return reinterpret_cast<ProtocolInstance<Protocol, Owner>*>(protocol)->owner;
}

class EmulatedDriver {
 public:
  explicit EmulatedDriver(UINT32 version = 0x10);
  EmulatedDriver(const EmulatedDriver&) = delete;
  EmulatedDriver& operator=(const EmulatedDriver&) = delete;
  virtual ~EmulatedDriver() = default;

  // Installs the driver binding on a new handle of the current platform.
  EFI_STATUS Install();
  bool Installed() const { return handle_ != nullptr; }
  // The driver's image handle: the agent of its opens, the handle of its binding.
  EFI_HANDLE Handle() const { return handle_; }

 protected:
  virtual EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) = 0;
  virtual EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) = 0;
  virtual EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) = 0;

  // OpenProtocol / CloseProtocol with this driver as the agent.
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface, EFI_HANDLE controller,
                  UINT32 attributes);
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller);
  // True when `handle` carries `protocol` (a test open, which records nothing).
  bool Has(EFI_HANDLE handle, const EFI_GUID& protocol);

 private:
  static EFI_STATUS EFIAPI SupportedThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                          EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept;
  static EFI_STATUS EFIAPI StartThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                      EFI_DEVICE_PATH_PROTOCOL* remaining) noexcept;
  static EFI_STATUS EFIAPI StopThunk(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE controller,
                                     UINTN child_count, EFI_HANDLE* children) noexcept;

  ProtocolInstance<EFI_DRIVER_BINDING_PROTOCOL, EmulatedDriver> binding_{};
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace emulator
