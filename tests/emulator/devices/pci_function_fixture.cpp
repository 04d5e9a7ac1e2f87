/*
 * Builds one fake PCI function on the current platform: the constructor fills configuration space
 * and the protocol table, then publishes both the device path and PCI I/O on a new handle. The
 * handle refers to memory inside the object, so the object has to stay in place for as long as
 * drivers use the handle.
 */
#include "tests/emulator/devices/pci_function_fixture.h"

#include <cstring>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"

namespace emulator::testing {

PciFunctionFixture::PciFunctionFixture(UINT8 device, UINT8 function, UINT16 vendor_id, UINT16 device_id,
                                       UINT8 base_class, UINT8 sub_class, UINT8 interface)
    : device_(device), function_(function) {
  // On a little-endian host vendor 0x8086 is stored as 86 80, the byte order PCI uses.
  std::memcpy(&config_[0], &vendor_id, 2);
  std::memcpy(&config_[2], &device_id, 2);
  config_[0x09] = interface;
  config_[0x0A] = sub_class;
  config_[0x0B] = base_class;
  pci_io_.Pci.Read = ConfigRead;
  pci_io_.GetLocation = GetLocation;

  ACPI_HID_DEVICE_PATH root = {{ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, EisaPnpId(0x0A03), 0};
  PCI_DEVICE_PATH pci = {{HARDWARE_DEVICE_PATH, HW_PCI_DP, {sizeof(PCI_DEVICE_PATH), 0}}, function, device};
  auto root_path = path_bytes::AppendNode(nullptr, &root.Header);
  path_ = path_bytes::AppendNode(path_bytes::View(root_path), &pci.Header);
  // handle_ is still null here, which asks for a new handle. The closing nullptr ends the argument
  // list.
  Platform::Current().BootServices()->InstallMultipleProtocolInterfaces(
      &handle_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_.data(), &EFI_PCI_IO_PROTOCOL_GUID, &pci_io_, nullptr);
}

EFI_STATUS EFIAPI PciFunctionFixture::ConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH width,
                                                 UINT32 offset, UINTN count, VOID* buffer) noexcept {
  auto* self = reinterpret_cast<PciFunctionFixture*>(This);
  // The plain widths count from 0 to 3, so the shift gives 1, 2, 4 or 8 bytes. FIFO and fill
  // widths get 0 and are refused.
  UINTN unit = width <= EfiPciIoWidthUint64 ? (UINTN{1} << width) : 0;
  if (unit == 0 || buffer == nullptr || offset + unit * count > self->config_.size()) return EFI_INVALID_PARAMETER;
  std::memcpy(buffer, &self->config_[offset], unit * count);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciFunctionFixture::GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* segment, UINTN* bus,
                                                  UINTN* device, UINTN* function) noexcept {
  auto* self = reinterpret_cast<PciFunctionFixture*>(This);
  *segment = 0;
  *bus = 0;
  *device = self->device_;
  *function = self->function_;
  return EFI_SUCCESS;
}

}  // namespace emulator::testing
