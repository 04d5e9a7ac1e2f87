/*
 * Decides whether a device can join the virtual handle, and opens or closes what joining takes,
 * for the splitters' Start and Stop.
 */
#include "emulator/devices/splitter_driver.h"

namespace emulator {

// The GUIDs are kept by reference, so both must outlive the splitter.
SplitterDriver::SplitterDriver(std::string name, const EFI_GUID& mark, const EFI_GUID& protocol)
    : EmulatedDriver(std::move(name)), mark_(mark), protocol_(protocol) {}

EFI_STATUS SplitterDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  if (controller == VirtualHandle() || VirtualHandle() == nullptr) return EFI_UNSUPPORTED;
  if (!Has(controller, protocol_)) return EFI_UNSUPPORTED;
  VOID* mark = nullptr;
  // A trial open: it fails while a driver holds the mark, and is closed at once because Join takes
  // it again.
  EFI_STATUS status = Open(controller, mark_, &mark, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Close(controller, mark_, controller);
  return EFI_SUCCESS;
}

EFI_STATUS SplitterDriver::Join(EFI_HANDLE controller, VOID** interface) {
  VOID* mark = nullptr;
  EFI_STATUS status = Open(controller, mark_, &mark, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  status = Open(controller, protocol_, interface, VirtualHandle(), EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  if (EFI_ERROR(status)) CloseDriverOpens(controller);
  return status;
}

void SplitterDriver::Leave(EFI_HANDLE controller) { CloseDriverOpens(controller); }

}  // namespace emulator
