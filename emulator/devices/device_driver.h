// What the emulated console and network drivers add to the core's
// EmulatedDriver: opens with any attribute, with the driver as the agent.
// (Protocol instances lead back to their objects through ProtocolRecord and
// OwnerOf of driver_support.h.)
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

#include "emulator/core/emulated_driver.h"
#include "emulator/devices/driver_support.h"
#include "uefi/uefi.h"

namespace emulator {

class DeviceDriver : public EmulatedDriver {
 public:
  using EmulatedDriver::EmulatedDriver;

 protected:
  // OpenProtocol / CloseProtocol with this driver's image as the agent.
  EFI_STATUS Open(EFI_HANDLE handle, const EFI_GUID& protocol, VOID** interface, EFI_HANDLE controller,
                  UINT32 attributes);
  EFI_STATUS Close(EFI_HANDLE handle, const EFI_GUID& protocol, EFI_HANDLE controller);
  // True when `handle` carries `protocol`.
  bool Has(EFI_HANDLE handle, const EFI_GUID& protocol) {
    return TestProtocol(handle, protocol) == EFI_SUCCESS;
  }
};

}  // namespace emulator
