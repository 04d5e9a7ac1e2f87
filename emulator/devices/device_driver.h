// What the emulated console and network drivers add to the core's
// EmulatedDriver: opens with any attribute, with the driver as the agent,
// and the way from a protocol instance back to the object that serves it.
//
// Every member that booting code reaches (the binding, each device's
// protocol members) is an EFIAPI function that throws nothing: no exception
// crosses into booting code. The services a driver calls are the platform's
// boot services, as on real firmware, so they count and move the virtual
// clock.
//
// Frames of these members may be skipped when a boot ends inside a service
// they call (EndBoot jumps back to the runner), so they keep no heap-owning
// locals across such calls: what must live goes into the driver object.
#pragma once

#include <string>

#include "emulator/core/emulated_driver.h"
#include "uefi/uefi.h"

namespace emulator {

// The boot services of the current platform.
EFI_BOOT_SERVICES* CurrentBootServices();

// A protocol instance laid out as { protocol; owner }: the pointer a member
// function receives as This leads back to the object that serves it.
template <typename Protocol, typename Owner>
struct ProtocolInstance {
  Protocol protocol;
  Owner* owner;
};
template <typename Owner, typename Protocol>
Owner* OwnerOf(Protocol* protocol) {
  return reinterpret_cast<ProtocolInstance<Protocol, Owner>*>(protocol)->owner;
}

class DeviceDriver : public EmulatedDriver {
 public:
  using EmulatedDriver::EmulatedDriver;

 protected:
  // OpenProtocol / CloseProtocol with this driver's image as the agent.
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface, EFI_HANDLE controller,
                  UINT32 attributes);
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller);
  // True when `handle` carries `protocol`.
  bool Has(EFI_HANDLE handle, const EFI_GUID& protocol) { return TestProtocol(handle, protocol) == EFI_SUCCESS; }
};

}  // namespace emulator
