/*
 * Resolves device paths to handles and asks those handles for protocols or PCI class codes. The
 * two public locate functions share one wrapper around LocateDevicePath and differ only in whether
 * part of the path may stay unmatched. PciClassAlongPath chains the helpers: it locates the PCI
 * handle, opens its interface, then reads configuration space. Opens and tests name mImageHandle
 * as the agent, and gBS must be set before a non-empty path is looked up.
 */
#include "devices/device_lookup.h"

#include "core/bds_entry.h"
#include "lib/device_path.h"
#include "lib/service_tables.h"
#include "uefi/protocols/pci_io.h"

namespace bootmanager {
namespace {

constexpr UINT32 kPciSubClassOffset = 0x0A;

bool Locate(const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle, bool whole) {
  if (IsEmptyDevicePath(path)) return false;
  // LocateDevicePath moves its cursor but never writes the path.
  EFI_DEVICE_PATH_PROTOCOL* remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  EFI_HANDLE found = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(protocol, &remaining, &found)) || found == nullptr)
    return false;
  // The cursor now stands at the first node the found handle does not cover, so an end node there
  // means the handle is the device itself. The mask lets type 0xFF count as an end node as well as
  // 0x7F.
  if (whole && (remaining == nullptr || (remaining->Type & 0x7F) != END_DEVICE_PATH_TYPE)) return false;
  if (handle != nullptr) *handle = found;
  return true;
}

}  // namespace

bool IsEmptyDevicePath(const EFI_DEVICE_PATH_PROTOCOL* path) { return LastDevicePathNode(path) == nullptr; }

bool LocateWholePath(const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle) {
  return Locate(protocol, path, handle, true);
}

bool LocateAlongPath(const EFI_GUID* protocol, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle) {
  return Locate(protocol, path, handle, false);
}

VOID* OpenProtocolInterface(EFI_HANDLE handle, const EFI_GUID* protocol) {
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(handle, protocol, &interface, mImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  return interface;
}

bool HandleHasProtocol(EFI_HANDLE handle, const EFI_GUID* protocol) {
  return !EFI_ERROR(gBS->OpenProtocol(handle, protocol, nullptr, mImageHandle, nullptr,
                                      EFI_OPEN_PROTOCOL_TEST_PROTOCOL));
}

bool PciClassAlongPath(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8* baseClass, UINT8* subClass, EFI_HANDLE* handle) {
  EFI_HANDLE pciHandle = nullptr;
  if (!LocateAlongPath(&EFI_PCI_IO_PROTOCOL_GUID, path, &pciHandle)) return false;
  auto* pciIo = static_cast<EFI_PCI_IO_PROTOCOL*>(OpenProtocolInterface(pciHandle, &EFI_PCI_IO_PROTOCOL_GUID));
  if (pciIo == nullptr) return false;
  UINT8 classCodes[2] = {};  // sub-class at 0x0A, base class at 0x0B
  // One read of two bytes from 0x0A fetches both codes: bytes 06 01 give sub-class 0x06 and base
  // class 0x01. The outputs are written only once it has succeeded.
  if (EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint8, kPciSubClassOffset, 2, classCodes))) return false;
  *subClass = classCodes[0];
  *baseClass = classCodes[1];
  if (handle != nullptr) *handle = pciHandle;
  return true;
}

}  // namespace bootmanager
