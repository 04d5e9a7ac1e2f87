// Firmware build: the registers are read where the chipset maps them.
#include "hardware_access.h"

namespace platformdata {

UINT16 PciExpressRead16(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  return *reinterpret_cast<volatile UINT16*>(PciExpressAddress(bus, device, function, offset));
}

}  // namespace platformdata
