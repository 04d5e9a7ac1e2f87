// Firmware build: chipset windows, CPUID and model-specific registers read by
// the processor itself.
#include "hardware_access.h"

namespace platformdata {

// The volatile access keeps the compiler from dropping or merging register reads.
UINT8 PciExpressRead8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  return *reinterpret_cast<volatile UINT8*>(PciExpressAddress(bus, device, function, offset));
}

UINT32 PciExpressRead32(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  return *reinterpret_cast<volatile UINT32*>(PciExpressAddress(bus, device, function, offset));
}

// The physical address is used as a pointer unchanged, which needs memory mapped one to one.
UINT16 MmioRead16(UINT64 address) { return *reinterpret_cast<volatile UINT16*>(address); }

UINT32 MmioRead32(UINT64 address) { return *reinterpret_cast<volatile UINT32*>(address); }

CpuidResult AsmCpuid(UINT32 leaf) {
  CpuidResult result;
  // ECX is set to 0, so a leaf that has subleaves answers with subleaf 0.
  __asm__ volatile("cpuid"
                   : "=a"(result.Eax), "=b"(result.Ebx), "=c"(result.Ecx), "=d"(result.Edx)
                   : "a"(leaf), "c"(0));
  return result;
}

// RDMSR returns the two halves in EDX and EAX: 1 and 2 combine to 0x100000002. An index the
// processor does not implement raises a general protection fault.
UINT64 AsmReadMsr64(UINT32 index) {
  UINT32 low;
  UINT32 high;
  __asm__ volatile("rdmsr" : "=a"(low), "=d"(high) : "c"(index));
  return (static_cast<UINT64>(high) << 32) | low;
}

}  // namespace platformdata
