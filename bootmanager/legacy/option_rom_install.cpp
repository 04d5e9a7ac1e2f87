// Installing the legacy option ROMs of PCI devices: one device at a time, the
// saved devices of an S4 resume, or every ROM at once.
#include "devices/device_connection.h"
#include "legacy/legacy_bios.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/pci_root_bridge_io.h"

namespace bootmanager {
namespace {

constexpr UINT32 kSubClassRegister = 0x0A;
constexpr UINT32 kBaseClassRegister = 0x0B;
constexpr UINT8 kBaseClassMassStorage = 0x01;
constexpr UINT8 kBaseClassNetwork = 0x02;

// Connects one level only, enough for the PCI bus driver to create the PCI I/O handles that
// ConnectBootDeviceClasses looks up next.
void ConnectRootBridges() {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> bridges;
  if (EFI_ERROR(LocateHandlesByProtocol(&EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, &count, bridges.Out())))
    return;
  for (UINTN i = 0; i < count; ++i) gBS->ConnectController(bridges.Get()[i], nullptr, nullptr, false);
}

// A handle without PCI I/O, or one whose class registers cannot be read, counts as no boot device
// and is left unconnected.
bool IsBootDeviceClass(EFI_HANDLE handle) {
  EFI_PCI_IO_PROTOCOL* pciIo = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(handle, &EFI_PCI_IO_PROTOCOL_GUID, reinterpret_cast<VOID**>(&pciIo))))
    return false;
  UINT8 baseClass = 0;
  UINT8 subClass = 0;
  if (EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, kBaseClassRegister, 1, &baseClass)) ||
      EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, kSubClassRegister, 1, &subClass)))
    return false;
  return baseClass == kBaseClassMassStorage || baseClass == kBaseClassNetwork;
}

// Connects the mass-storage and network PCI devices with their children, so
// that their option ROMs find the disks and links they serve.
EFI_STATUS ConnectBootDeviceClasses() {
  ConnectRootBridges();
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> devices;
  EFI_STATUS status = LocateHandlesByProtocol(&EFI_PCI_IO_PROTOCOL_GUID, &count, devices.Out());
  if (EFI_ERROR(status)) return status;
  for (UINTN i = 0; i < count; ++i)
    if (IsBootDeviceClass(devices.Get()[i])) gBS->ConnectController(devices.Get()[i], nullptr, nullptr, true);
  return EFI_SUCCESS;
}

}  // namespace

// Needs LegacyInit to have succeeded first. The path may run on past the PCI device, to a disk for
// instance: LocateDevicePath picks the closest handle on it that has PCI I/O.
EFI_STATUS InstallLegacyOptionRom(const EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID** RomImage,
                                  UINT32* ShadowedSize) {
  if (DevicePath == nullptr || !mLegacyInitDone || mLegacyBios == nullptr) return EFI_INVALID_PARAMETER;
  // LocateDevicePath moves this local pointer along the path and does not write to the path
  // itself, so the cast is only for its signature.
  auto* cursor = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath);
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = gBS->LocateDevicePath(&EFI_PCI_IO_PROTOCOL_GUID, &cursor, &handle);
  if (EFI_ERROR(status)) return status;
  VOID* image = nullptr;
  UINTN size = 0;
  UINTN flags = 0;
  // Asked first, so that a device without a usable ROM ends here and nothing is installed for it.
  status = mLegacyBios->CheckPciRom(mLegacyBios, handle, &image, &size, &flags);
  if (EFI_ERROR(status)) return status;
  VOID* shadowAddress = nullptr;
  UINT32 shadowedSize = 0;
  status = mLegacyBios->InstallPciRom(mLegacyBios, handle, nullptr, &flags, nullptr, nullptr, &shadowAddress,
                                      &shadowedSize);
  if (EFI_ERROR(status)) return status;
  // The caller gets the image CheckPciRom reported, not the shadow address. Both outputs stay
  // untouched on failure.
  if (RomImage != nullptr) *RomImage = image;
  if (ShadowedSize != nullptr) *ShadowedSize = shadowedSize;
  return EFI_SUCCESS;
}

EFI_STATUS ShadowAllOptionRoms() {
  if (mOptionRomsShadowed) return EFI_SUCCESS;
  EFI_STATUS status = ConnectBootDeviceClasses();
  if (mLegacyBios == nullptr) return status;
  // This status replaces that of the connection, so a failed connection does not keep the ROMs
  // from being shadowed.
  status = mLegacyBios->ShadowAllLegacyOproms(mLegacyBios);
  // Set on success only: a failed attempt can be repeated, a successful one is not.
  if (!EFI_ERROR(status)) mOptionRomsShadowed = true;
  return status;
}

// One failing device does not stop the others. The walk goes on to the last instance and any
// failure turns the result into EFI_DEVICE_ERROR.
EFI_STATUS InstallSavedOptionRoms(const EFI_DEVICE_PATH_PROTOCOL* Paths) {
  if (Paths == nullptr) return EFI_INVALID_PARAMETER;
  UINTN remaining = DevicePathSize(Paths, MAX_DEVICE_PATH_SIZE);
  if (remaining == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = EFI_SUCCESS;
  const EFI_DEVICE_PATH_PROTOCOL* cursor = Paths;
  while (cursor != nullptr) {
    UINTN size = 0;
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> instance(NextDevicePathInstance(&cursor, &remaining, &size));
    // A malformed instance ends the walk; one that found no pool is skipped.
    if (!instance) {
      result = EFI_DEVICE_ERROR;
      continue;
    }
    EFI_HANDLE handle = nullptr;
    // Connecting comes before the install, which can only find the device once its PCI I/O handle
    // exists. The install is tried even if connecting fails, as the PCI part of the path may be
    // there already.
    if (EFI_ERROR(ConnectDevicePathFully(instance.Get(), &handle))) result = EFI_DEVICE_ERROR;
    if (EFI_ERROR(InstallLegacyOptionRom(instance.Get(), nullptr, nullptr))) result = EFI_DEVICE_ERROR;
  }
  return result;
}

}  // namespace bootmanager
