// The host build's side of the hardware-access seam for what the ACPI part
// of PlatformDataDriver reads: wider configuration reads, the chipset's
// register windows, CPUID and model-specific registers. With no model in
// place, reads answer as absent hardware does (all ones), and CPUID and
// RDMSR answer zeros.
#include "emulator/services/pci_express_space.h"
#include "emulator/services/processor_model.h"
#include "emulator/services/register_windows.h"
#include "platformdata/hardware_access.h"

namespace platformdata {

UINT8 PciExpressRead8(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  const emulator::PciExpressSpace* space = emulator::PciExpressSpace::Current();
  return space != nullptr ? space->Read8(bus, device, function, offset) : 0xFF;
}

UINT32 PciExpressRead32(UINT8 bus, UINT8 device, UINT8 function, UINT16 offset) {
  return static_cast<UINT32>(PciExpressRead16(bus, device, function, offset)) |
         (static_cast<UINT32>(PciExpressRead16(bus, device, function, static_cast<UINT16>(offset + 2))) << 16);
}

UINT16 MmioRead16(UINT64 address) {
  const emulator::RegisterWindows* windows = emulator::RegisterWindows::Current();
  return windows != nullptr ? windows->Read16(address) : 0xFFFF;
}

UINT32 MmioRead32(UINT64 address) {
  const emulator::RegisterWindows* windows = emulator::RegisterWindows::Current();
  return windows != nullptr ? windows->Read32(address) : 0xFFFFFFFF;
}

CpuidResult AsmCpuid(UINT32 leaf) {
  const emulator::ProcessorModel* processor = emulator::ProcessorModel::Current();
  const emulator::CpuidLeaf value = processor != nullptr ? processor->Cpuid(leaf) : emulator::CpuidLeaf{};
  return {value.eax, value.ebx, value.ecx, value.edx};
}

UINT64 AsmReadMsr64(UINT32 index) {
  const emulator::ProcessorModel* processor = emulator::ProcessorModel::Current();
  return processor != nullptr ? processor->ReadMsr(index) : 0;
}

}  // namespace platformdata
