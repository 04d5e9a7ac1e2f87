// Handing the display to the legacy video driver before a legacy boot, so
// that the operating system finds a VGA BIOS behind it.
#include "console/console_variables.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "protocols/console_control.h"
#include "protocols/console_markers.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/pci_io.h"

namespace bootmanager {
namespace {

// The first graphics output not yet driven by the legacy video driver, with
// its device path; null when there is none.
EFI_DEVICE_PATH_PROTOCOL* FirstUefiDisplay(const EFI_HANDLE* handles, UINTN count) {
  for (UINTN i = 0; i < count; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handles[i]);
    if (path == nullptr) continue;
    VOID* marker = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles[i], &LEGACY_VIDEO_OUTPUT_GUID, &marker))) continue;
    return path;
  }
  return nullptr;
}

}  // namespace

EFI_STATUS SwitchDisplayToLegacyVideo() {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> outputs;
  if (EFI_ERROR(LocateHandlesByProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &count, outputs.Out())) ||
      count == 0)
    return EFI_NOT_FOUND;
  EFI_DEVICE_PATH_PROTOCOL* displayPath = FirstUefiDisplay(outputs.Get(), count);
  if (displayPath == nullptr) return EFI_ALREADY_STARTED;

  // The path is copied: disconnecting the controller frees the output's own.
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path(DuplicateDevicePath(displayPath));
  if (!path) return EFI_OUT_OF_RESOURCES;
  EFI_DEVICE_PATH_PROTOCOL* remaining = path.Get();
  EFI_HANDLE controller = nullptr;
  EFI_STATUS status = gBS->LocateDevicePath(&EFI_PCI_IO_PROTOCOL_GUID, &remaining, &controller);
  if (EFI_ERROR(status)) return status;
  gBS->DisconnectController(controller, nullptr, nullptr);

  UINTN driverCount = 0;
  PoolBuffer<EFI_HANDLE> drivers;
  if (EFI_ERROR(LocateHandlesByProtocol(&LEGACY_VIDEO_DRIVER_GUID, &driverCount, drivers.Out())))
    driverCount = 0;
  PoolBuffer<EFI_HANDLE> driverList(AllocateZeroBootPool((driverCount + 1) * sizeof(EFI_HANDLE)));
  if (!driverList) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < driverCount; ++i) driverList.Get()[i] = drivers.Get()[i];
  status = gBS->ConnectController(controller, driverList.Get(), remaining, true);

  EFI_CONSOLE_CONTROL_PROTOCOL* consoleControl = nullptr;
  if (EFI_ERROR(LocateInterface(&EFI_CONSOLE_CONTROL_PROTOCOL_GUID, reinterpret_cast<VOID**>(&consoleControl))))
    return status;
  return consoleControl->SetMode(consoleControl, EfiConsoleControlScreenText);
}

}  // namespace bootmanager
