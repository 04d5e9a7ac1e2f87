/*
 * Turns device paths, root bridges and handles into connected controllers, so that drivers create
 * the child handles a path names. ConnectAlong is the walk behind the three device path calls: it
 * locates the deepest existing handle, connects it through ConnectControllerWithDispatch and looks
 * again until the path is used up or progress stops. The shared state is PreferredDriverList and
 * mAllPciDevicesConnected. AddPreferredDrivers has to run before the connects that should favour
 * those drivers, because the list is read at the moment of each connect.
 */
#include "devices/device_connection.h"

#include "core/bds_main_sequence.h"
#include "core/console_device_tasks.h"
#include "devices/device_lookup.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/performance_measurement.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "uefi/protocols/pci_root_bridge_io.h"

namespace bootmanager {

// Pool memory that AddPreferredDrivers replaces as a whole, so a pointer saved before that call is
// stale after it.
constinit EFI_HANDLE* PreferredDriverList = nullptr;

namespace {

inline constexpr EFI_GUID PREFERRED_DRIVER_PROTOCOL_GUID = {
    0xFD030C73, 0x2E74, 0x469E, {0xB9, 0x72, 0x7B, 0x35, 0x4C, 0x80, 0x4D, 0x4D}};

// Compressed EISA ID: product number 0x0A03 in the upper 16 bits, the letters PNP packed as 0x41D0
// in the lower 16.
constexpr UINT32 kPciRootBridgeHid = 0x0A0341D0;  // PNP0A03
constexpr UINT64 kConnectProgressStep = 0x9999999;

// Set after a full pass over the root bridges; a pass towards a single device leaves it alone,
// since other devices may still lack handles.
constinit BOOLEAN mAllPciDevicesConnected = false;

// The mask drops the top bit of the type. The subtype is not looked at, so a node that ends just
// one instance of a multi-instance path counts as an end too.
bool IsEndNode(const EFI_DEVICE_PATH_PROTOCOL* node) { return (node->Type & 0x7F) == END_DEVICE_PATH_TYPE; }

// The PCI node right after a PCI root bridge's ACPI node at the start of
// the path; null when the path does not start that way.
EFI_DEVICE_PATH_PROTOCOL* PciNodeAfterRootBridge(EFI_DEVICE_PATH_PROTOCOL* path) {
  // Bounded by the path's own size: a path that is only an end node has no
  // second node to read.
  DevicePathWalker walker(path, DevicePathSize(path));
  DevicePathNode acpi;
  DevicePathNode pci;
  if (!walker.Next(&acpi) || !walker.Next(&pci)) return nullptr;
  if (acpi.Type() != ACPI_DEVICE_PATH || acpi.SubType() != ACPI_DP || acpi.Length() < sizeof(ACPI_HID_DEVICE_PATH))
    return nullptr;
  UINT32 hid = 0;
  // The HID follows the 4-byte node header; the length check above guarantees that these bytes
  // belong to the node.
  if (!acpi.Bytes().Read(4, &hid) || hid != kPciRootBridgeHid) return nullptr;
  if (pci.Type() != HARDWARE_DEVICE_PATH || pci.SubType() != HW_PCI_DP) return nullptr;
  // Points into the caller's path rather than to a copy, so it also carries the rest of the path
  // and must not be freed.
  return const_cast<EFI_DEVICE_PATH_PROTOCOL*>(pci.Raw());
}

// Each round connects one level: the handle found gains children, and the next lookup can then
// match a deeper one. EFI_SUCCESS means only that some handle carried the start of the path; how
// far the walk came shows in *remainingOut.
EFI_STATUS ConnectAlong(EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle, BOOLEAN recursiveAtEnd,
                        EFI_DEVICE_PATH_PROTOCOL** remainingOut) {
  if (path == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  *handle = nullptr;
  if (DevicePathSize(path) == 0) return EFI_INVALID_PARAMETER;  // a malformed path connects nothing
  EFI_DEVICE_PATH_PROTOCOL* pci = PciNodeAfterRootBridge(path);
  // Done before the walk so that the handle of the PCI device can already exist at the first
  // lookup.
  if (pci != nullptr) ConnectRootBridgesTo(pci);

  BOOLEAN recursive = false;
  EFI_DEVICE_PATH_PROTOCOL* remaining = path;
  for (;;) {
    EFI_HANDLE previous = *handle;
    // LocateDevicePath advances this pointer past the matched nodes, so each round has to start
    // again from the full path.
    remaining = path;
    EFI_HANDLE found = nullptr;
    if (EFI_ERROR(gBS->LocateDevicePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, &remaining, &found))) return EFI_NOT_FOUND;
    *handle = found;
    if (remainingOut != nullptr) *remainingOut = remaining;
    bool atEnd = IsEndNode(remaining);
    if (atEnd) recursive = recursiveAtEnd;
    // The status is not needed: a connect that yielded nothing shows up as the same handle in the
    // next round.
    ConnectControllerWithDispatch(found, remaining, recursive);
    // Finding the same handle twice means the last connect created nothing deeper on the path, and
    // another round would repeat it forever. The first round cannot stop this way, as `previous`
    // is still null.
    if (atEnd || found == previous) break;
  }
  return EFI_SUCCESS;
}

// Connects every PCI root bridge non-recursively towards `remaining`, or,
// with a null `remaining`, to all of their devices, which is measured and
// noted in mAllPciDevicesConnected. EFI_NOT_FOUND without root bridges; else
// the status of the last connect.
EFI_STATUS ConnectEveryRootBridge(EFI_DEVICE_PATH_PROTOCOL* remaining) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  EFI_STATUS status = LocateHandlesByProtocol(&EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, &count, handles.Out());
  if (EFI_ERROR(status) || count == 0) return EFI_NOT_FOUND;
  const bool allDevices = remaining == nullptr;
  if (allDevices) StartMeasurement(nullptr, u"ConnectAllPciDevices", kBootManagerModule, 0);
  // False keeps the connect to the bridge itself: the bus driver creates the PCI handles, but
  // their own drivers are not started here.
  for (UINTN i = 0; i < count; ++i) status = gBS->ConnectController(handles.Get()[i], nullptr, remaining, false);
  if (allDevices) {
    EndMeasurement(nullptr, u"ConnectAllPciDevices", kBootManagerModule, 0);
    mAllPciDevicesConnected = true;
  }
  return status;
}

}  // namespace

EFI_STATUS ConnectControllerWithDispatch(EFI_HANDLE Handle, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath,
                                         BOOLEAN Recursive) {
  // To a bus driver an end node means "create no children", while null means "create all of them";
  // the walk needs the children.
  if (RemainingDevicePath != nullptr && IsEndNode(RemainingDevicePath)) RemainingDevicePath = nullptr;
  // Ends because a retry needs a successful Dispatch, which reports an error once no further
  // driver could be started.
  while (EFI_ERROR(gBS->ConnectController(Handle, PreferredDriverList, RemainingDevicePath, Recursive))) {
    // A driver of the device may still wait in a firmware volume.
    if (gDS == nullptr || EFI_ERROR(gDS->Dispatch())) return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ConnectRootBridgesTo(EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath) {
  if (RemainingDevicePath == nullptr) return EFI_INVALID_PARAMETER;
  return ConnectEveryRootBridge(RemainingDevicePath);
}

EFI_STATUS ConnectDevicePathEx(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle, BOOLEAN RecursiveAtEnd) {
  return ConnectAlong(DevicePath, Handle, RecursiveAtEnd, nullptr);
}

EFI_STATUS ConnectDevicePath(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle,
                             EFI_DEVICE_PATH_PROTOCOL** RemainingDevicePath) {
  // Preset to the whole path, so that a return before the first successful lookup reads as nothing
  // consumed.
  if (RemainingDevicePath != nullptr) *RemainingDevicePath = DevicePath;
  return ConnectAlong(DevicePath, Handle, false, RemainingDevicePath);
}

EFI_STATUS ConnectDevicePathFully(EFI_DEVICE_PATH_PROTOCOL* DevicePath, EFI_HANDLE* Handle) {
  EFI_DEVICE_PATH_PROTOCOL* remaining = nullptr;
  EFI_STATUS status = ConnectDevicePath(DevicePath, Handle, &remaining);
  if (EFI_ERROR(status)) return status;
  // ConnectDevicePath also succeeds on a partly connected path, so only an end node as the
  // remainder proves that the last node has a handle.
  return remaining != nullptr && IsEndNode(remaining) ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS ConnectAllPciDevices() {
  if (mAllPciDevicesConnected) return EFI_SUCCESS;
  return ConnectEveryRootBridge(nullptr);
}

EFI_STATUS ConnectAllHandles() {
  for (;;) {
    UINTN count = 0;
    PoolBuffer<EFI_HANDLE> handles;
    // Fetched anew in each pass, because the previous pass and the dispatched drivers may have
    // added handles.
    EFI_STATUS status = gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &count, handles.Out());
    if (EFI_ERROR(status)) return status;
    for (UINTN i = 0; i < count; ++i) {
      // Failures are expected and ignored: many handles are no controllers at all, or have no
      // driver that fits.
      gBS->ConnectController(handles.Get()[i], PreferredDriverList, nullptr, true);
      HotkeyPollWhenEnabled();
      ReportProgress(1, i, count, 0);
    }
    handles.Reset();
    // Connecting may have made drivers dispatchable; their devices need another pass.
    bool dispatched = gDS != nullptr && !EFI_ERROR(gDS->Dispatch());
    HotkeyPollWhenEnabled();
    if (!dispatched) return EFI_SUCCESS;
  }
}

bool ConnectListEntry(const CONNECT_LIST_ENTRY* Entry, bool ReportStep) {
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
  if (EFI_ERROR(TextToDevicePath(Entry->DevicePathText, path.Out())) || !path) return false;
  if (ReportStep) ReportProgress(1, kConnectProgressStep, 0, 0);
  EFI_HANDLE handle = nullptr;
  // The connect result is dropped, so true tells the caller only that the text was a usable path,
  // not that the device was found.
  ConnectDevicePathEx(path.Get(), &handle, Entry->Recursive != 0);
  return true;
}

EFI_STATUS ConnectDevicePathList(const CONNECT_LIST_ENTRY* List) {
  if (List == nullptr) return EFI_SUCCESS;
  // The list ends at the first entry with null text; without that terminator the loop would run
  // past the array.
  for (const CONNECT_LIST_ENTRY* entry = List; entry->DevicePathText != nullptr; ++entry)
    ConnectListEntry(entry, true);
  return EFI_SUCCESS;
}

EFI_STATUS ConnectRootPorts() { return ConnectDevicePathList(RootPortConnectList); }

EFI_STATUS AddPreferredDrivers() {
  UINTN found = 0;
  PoolBuffer<EFI_HANDLE> handles;
  EFI_STATUS status = LocateHandlesByProtocol(&PREFERRED_DRIVER_PROTOCOL_GUID, &found, handles.Out());
  if (EFI_ERROR(status) || found == 0) return EFI_NOT_FOUND;
  UINTN kept = 0;
  while (PreferredDriverList != nullptr && PreferredDriverList[kept] != nullptr) ++kept;
  // One extra slot for the null that ends the array for ConnectController. With 2 kept and 3
  // found, 6 slots are allocated: old handles in 0 and 1, new ones in 2 to 4, null in 5.
  PoolBuffer<EFI_HANDLE> list(AllocateBootPool((kept + found + 1) * sizeof(EFI_HANDLE)));
  if (!list) return EFI_OUT_OF_RESOURCES;
  if (kept != 0) MoveMemory(list.Get(), PreferredDriverList, kept * sizeof(EFI_HANDLE));
  MoveMemory(list.Get() + kept, handles.Get(), found * sizeof(EFI_HANDLE));
  list.Get()[kept + found] = nullptr;
  // The old array goes only after its handles were copied; when the allocation fails, the old list
  // stays in use unchanged.
  ReleasePool(PreferredDriverList);
  PreferredDriverList = list.Release();
  return EFI_SUCCESS;
}

EFI_STATUS GetChildHandles(EFI_HANDLE Controller, UINTN* Count, EFI_HANDLE** Handles) {
  if (Count == nullptr || Handles == nullptr) return EFI_INVALID_PARAMETER;
  *Count = 0;
  *Handles = nullptr;
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  EFI_STATUS status = LocateHandlesByProtocol(&EFI_DEVICE_PATH_PROTOCOL_GUID, &count, handles.Out());
  if (EFI_ERROR(status)) return status;
  UINTN kept = 0;
  // Compacts the array in place. `kept` never exceeds `i`, so no unread handle is overwritten:
  // with children at 1 and 3, they move to slots 0 and 1 and `kept` ends at 2.
  for (UINTN i = 0; i < count; ++i)
    if (HandleDevicePathIsPrefix(Controller, handles.Get()[i])) handles.Get()[kept++] = handles.Get()[i];
  // One slot at least, so that a controller without children still gets a buffer to free.
  PoolBuffer<EFI_HANDLE> children(AllocateBootPool((kept != 0 ? kept : 1) * sizeof(EFI_HANDLE)));
  if (!children) return EFI_OUT_OF_RESOURCES;
  if (kept != 0) MoveMemory(children.Get(), handles.Get(), kept * sizeof(EFI_HANDLE));
  *Count = kept;
  *Handles = children.Release();
  return EFI_SUCCESS;
}

}  // namespace bootmanager
