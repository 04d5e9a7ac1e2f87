// The host build's side of PlatformDataDriver's hardware-access seam: the
// registers the driver reads come from the emulated platform's models.
#include "emulator/services/pci_express_space.h"
#include "platformdata/hardware_access.h"

namespace platformdata {

UINT16 PciExpressRead16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  const emulator::PciExpressSpace* space = emulator::PciExpressSpace::Current();
  return space != nullptr ? space->Read16(bus, device, function, offset) : 0xFFFF;
}

}  // namespace platformdata
