// The ISA bus behind the LPC bridge (00:1F.0 on the reference board).
//
// A driver for the PCI function of class 06h/01h (ISA bridge): started on
// it, it creates one child per ISA device of its list, each with the device
// path of the bridge followed by Acpi(HID,UID) and an EFI_ISA_IO_PROTOCOL
// whose ResourceList names the device and its I/O ports and interrupt. The
// keyboard and serial drivers bind to those children by their HID.
//
// The emulated ISA devices are reached through the protocols their drivers
// produce, not through their registers: Io and Mem accesses are checked
// against the device's resources (EFI_INVALID_PARAMETER outside them) and
// then find nothing that decodes them (reads give all ones, writes are
// dropped); the bus has no DMA channels, so Map, Unmap, AllocateBuffer,
// FreeBuffer and CopyMem answer EFI_UNSUPPORTED.
#pragma once

#include <memory>
#include <vector>

#include "emulator/core/emulated_driver.h"
#include "emulator/core/path_bytes.h"
#include "emulator/devices/driver_support.h"
#include "uefi/protocols/isa_io.h"

namespace emulator {

constexpr UINT32 kPnpPs2Keyboard = 0x0303;
constexpr UINT32 kPnpSerialPort = 0x0501;
constexpr UINT32 kPnpIsaBridge = 0x0A05;  // the ISA bridge node between the LPC function and its devices

struct IsaDeviceConfig {
  UINT32 pnp_id;  // the product number of the PNP id: 0x0303 for PNP0303
  UINT32 uid;
  std::vector<EFI_ISA_ACPI_RESOURCE> resources;  // without the end-of-list entry
};

// The PS/2 keyboard (ports 60h and 64h, IRQ 1) and COM1 (3F8h-3FFh, IRQ 4).
std::vector<IsaDeviceConfig> ReferenceIsaDevices();

class LpcIsaBus : public EmulatedDriver {
 public:
  explicit LpcIsaBus(std::vector<IsaDeviceConfig> devices = ReferenceIsaDevices());
  ~LpcIsaBus() override;

  // The children of the running bus, in the order of the device list.
  std::vector<EFI_HANDLE> Children() const;

 protected:
  EFI_STATUS Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) override;
  EFI_STATUS Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) override;

 private:
  struct Child {
    ProtocolRecord<EFI_ISA_IO_PROTOCOL, Child> isa_io{};
    EFI_ISA_ACPI_RESOURCE_LIST resource_list{};
    std::vector<EFI_ISA_ACPI_RESOURCE> resources;  // with the end-of-list entry
    path_bytes::Bytes path;
    EFI_HANDLE handle = nullptr;
    EFI_HANDLE bus = nullptr;
  };

  EFI_STATUS DestroyChild(Child& child);
  static EFI_STATUS CheckAccess(EFI_ISA_IO_PROTOCOL* This, UINT32 type, EFI_ISA_IO_PROTOCOL_WIDTH width,
                                UINT32 offset, UINTN count, VOID* buffer);
  static EFI_STATUS EFIAPI IoRead(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                  UINTN count, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI IoWrite(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                   UINTN count, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI MemRead(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                   UINTN count, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI MemWrite(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                    UINTN count, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI CopyMem(EFI_ISA_IO_PROTOCOL*, EFI_ISA_IO_PROTOCOL_WIDTH, UINT32, UINT32,
                                   UINTN) noexcept;
  static EFI_STATUS EFIAPI Map(EFI_ISA_IO_PROTOCOL*, EFI_ISA_IO_PROTOCOL_OPERATION, UINT8, UINT32, VOID*,
                               UINTN*, EFI_PHYSICAL_ADDRESS*, VOID**) noexcept;
  static EFI_STATUS EFIAPI Unmap(EFI_ISA_IO_PROTOCOL*, VOID*) noexcept;
  static EFI_STATUS EFIAPI AllocateBuffer(EFI_ISA_IO_PROTOCOL*, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN,
                                          VOID**, UINT64) noexcept;
  static EFI_STATUS EFIAPI FreeBuffer(EFI_ISA_IO_PROTOCOL*, UINTN, VOID*) noexcept;
  static EFI_STATUS EFIAPI Flush(EFI_ISA_IO_PROTOCOL*) noexcept;

  std::vector<IsaDeviceConfig> devices_;
  std::vector<std::unique_ptr<Child>> children_;
};

}  // namespace emulator
