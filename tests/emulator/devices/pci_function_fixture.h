// The smallest PCI function a device driver needs: a handle with the device
// path PciRoot(0x0)/Pci(device,function) and an EFI_PCI_IO_PROTOCOL whose
// configuration space holds the vendor, device and class codes. Only the
// configuration reads and GetLocation answer; the rest is unsupported.
#pragma once

#include <array>
#include <vector>

#include "uefi/uefi.h"
#include "uefi/protocols/pci_io.h"

namespace emulator::testing {

class PciFunctionFixture {
 public:
  PciFunctionFixture(UINT8 device, UINT8 function, UINT16 vendor_id, UINT16 device_id, UINT8 base_class,
                     UINT8 sub_class, UINT8 interface = 0);
  EFI_HANDLE Handle() const { return handle_; }

 private:
  static EFI_STATUS EFIAPI ConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                      UINTN count, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* segment, UINTN* bus, UINTN* device,
                                       UINTN* function) noexcept;

  EFI_PCI_IO_PROTOCOL pci_io_{};  // first member: This leads back to the fixture
  std::array<UINT8, 256> config_{};
  std::vector<UINT8> path_;
  UINT8 device_;
  UINT8 function_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace emulator::testing
