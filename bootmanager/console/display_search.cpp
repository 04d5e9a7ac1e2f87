// Finding the display: the VGA controllers are connected one by one while a
// watch on new text outputs waits for the graphics console, whose path then
// joins "ConOut".
#include "console/console_variables.h"
#include "core/bds_entry.h"
#include "devices/device_connection.h"
#include "devices/device_lookup.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/pci.h"
#include "uefi/protocols/edid.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/pci_io.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

// The watch: its event while open (null otherwise) and its registration.
EFI_EVENT mTextOutputEvent = nullptr;
VOID* mTextOutputRegistration = nullptr;
BOOLEAN mDisplayFound = false;

void EFIAPI TextOutputInstalled(EFI_EVENT Event, VOID*) {
  bool added = false;
  for (;;) {
    EFI_HANDLE handle = nullptr;
    UINTN size = sizeof(handle);
    if (EFI_ERROR(gBS->LocateHandle(ByRegisterNotify, nullptr, mTextOutputRegistration, &size, &handle))) break;
    EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handle);
    if (path == nullptr) continue;
    // Only a graphics console is the display; a serial terminal is not.
    if (!HandleHasProtocol(handle, &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID)) continue;
    if (!EFI_ERROR(AddConsoleDevicePath(u"ConOut", path))) added = true;
  }
  if (!added) return;
  mDisplayFound = true;
  gBS->CloseEvent(Event);
  mTextOutputEvent = nullptr;
}

// Base class 3, sub-class 0, interface 0, or a VGA-compatible device from
// before class codes (base class 0, sub-class 1).
bool IsVgaController(EFI_PCI_IO_PROTOCOL* pciIo) {
  UINT32 config[16] = {};
  if (EFI_ERROR(pciIo->Pci.Read(pciIo, EfiPciIoWidthUint32, 0, 16, config))) return false;
  const UINT8* bytes = reinterpret_cast<const UINT8*>(config);
  UINT8 interface = bytes[9], subClass = bytes[10], baseClass = bytes[11];
  return (baseClass == 0x03 && subClass == 0x00 && interface == 0x00) || (baseClass == 0x00 && subClass == 0x01);
}

bool IsAcpiAdrNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node != nullptr && node->Type == ACPI_DEVICE_PATH && node->SubType == ACPI_ADR_DP;
}

}  // namespace

void WatchForTextOutput() {
  if (mTextOutputEvent != nullptr) return;
  mDisplayFound = false;
  EFI_EVENT event = nullptr;
  if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, TextOutputInstalled, nullptr, &event))) return;
  if (EFI_ERROR(gBS->RegisterProtocolNotify(&EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, event,
                                            &mTextOutputRegistration))) {
    gBS->CloseEvent(event);
    return;
  }
  mTextOutputEvent = event;
}

void CloseTextOutputWatch() {
  if (mTextOutputEvent == nullptr) return;
  gBS->CloseEvent(mTextOutputEvent);
  mTextOutputEvent = nullptr;
}

BOOLEAN TextOutputWatchFoundDisplay() { return mDisplayFound; }

EFI_STATUS ConnectVgaControllers() {
  ConnectAllPciDevices();
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(LocateHandlesByProtocol(&EFI_PCI_IO_PROTOCOL_GUID, &count, handles.Out())) ||
      count == 0)
    return EFI_NOT_FOUND;

  EFI_STATUS status = EFI_NOT_FOUND;
  for (UINTN i = 0; i < count; ++i) {
    EFI_PCI_IO_PROTOCOL* pciIo = nullptr;
    if (EFI_ERROR(gBS->HandleProtocol(handles.Get()[i], &EFI_PCI_IO_PROTOCOL_GUID, reinterpret_cast<VOID**>(&pciIo))))
      continue;
    if (!IsVgaController(pciIo)) continue;
    status = gBS->ConnectController(handles.Get()[i], PreferredDriverList, nullptr, true);
    // The first display whose graphics console joined "ConOut" wins.
    if (TextOutputWatchFoundDisplay()) return EFI_SUCCESS;
  }
  return status;
}

EFI_STATUS ConnectDisplayOutputs(EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (Controller == nullptr) return EFI_INVALID_PARAMETER;
  if (RemainingDevicePath != nullptr) {
    if (!IsAcpiAdrNode(RemainingDevicePath) || DevicePathSize(RemainingDevicePath) == 0)
      return EFI_INVALID_PARAMETER;
    return gBS->ConnectController(Controller, nullptr, RemainingDevicePath, true);
  }

  UINTN edidCount = 0;
  PoolBuffer<EFI_HANDLE> edidHandles;
  if (EFI_ERROR(LocateHandlesByProtocol(&EFI_EDID_DISCOVERED_PROTOCOL_GUID, &edidCount, edidHandles.Out())))
    return EFI_NOT_FOUND;
  UINTN openCount = 0;
  PoolBuffer<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> opens;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Controller, &EFI_PCI_IO_PROTOCOL_GUID, opens.Out(), &openCount)))
    return EFI_NOT_FOUND;

  for (UINTN e = 0; e < edidCount; ++e) {
    for (UINTN o = 0; o < openCount; ++o) {
      const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open = opens.Get()[o];
      if (open.ControllerHandle != edidHandles.Get()[e] ||
          (open.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) == 0)
        continue;
      // The child's last node with its end node is the remaining path that
      // names this output.
      const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePathOfHandle(open.ControllerHandle));
      if (!IsAcpiAdrNode(last)) continue;
      if (!EFI_ERROR(gBS->ConnectController(Controller, nullptr, const_cast<EFI_DEVICE_PATH_PROTOCOL*>(last), true)))
        return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

}  // namespace bootmanager
