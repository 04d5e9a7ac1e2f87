/*
 * Enumerates the PCI functions behind a root bridge or a PCI-to-PCI bridge and publishes a
 * PciIoDevice for those that answer in config space and exist on the board. Start keeps one Bus
 * record per controller in buses_, and StartBus fills it with children. A bridge published as a
 * child can come back as a controller, with its bus number read from its own config space. Stop
 * first removes the children it is given; a further call naming none closes the controller and
 * drops its record.
 */
#include "emulator/devices/pci_bus_driver.h"

#include <algorithm>

#include "uefi/protocols/pci_root_bridge_io.h"

namespace emulator {
namespace {

// The length test is what lets StartBus cast the node to PCI_DEVICE_PATH and read its fields.
bool IsPciNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == HARDWARE_DEVICE_PATH && node->SubType == HW_PCI_DP &&
         DevicePathNodeLength(node) == sizeof(PCI_DEVICE_PATH);
}

// The access width follows from the size of T. A failed read gives all ones, 0xFFFF for a UINT16,
// which is also what an absent function reads as, so callers need no separate error path.
template <typename T>
T ReadConfig(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root, UINT8 bus, UINT8 device, UINT8 function, UINT32 offset) {
  T value{};
  auto width = sizeof(T) == 1 ? EfiPciWidthUint8 : sizeof(T) == 2 ? EfiPciWidthUint16 : EfiPciWidthUint32;
  if (EFI_ERROR(root->Pci.Read(root, width, EFI_PCI_ADDRESS(bus, device, function, offset), 1, &value)))
    return static_cast<T>(~T{});
  return value;
}

// A function is there when it answers its vendor ID; functions above 0
// count only when function 0 says the device has several.
bool FunctionPresent(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root, UINT8 bus, UINT8 device, UINT8 function) {
  if (ReadConfig<UINT16>(root, bus, device, 0, PCI_VENDOR_ID_OFFSET) == 0xFFFF) return false;
  // A header type of 0x80 from function 0 lets functions 1 to 7 be tried; 0x00 rules them out.
  if (function != 0 &&
      (ReadConfig<UINT8>(root, bus, device, 0, PCI_HEADER_TYPE_OFFSET) & HEADER_TYPE_MULTI_FUNCTION) == 0)
    return false;
  return ReadConfig<UINT16>(root, bus, device, function, PCI_VENDOR_ID_OFFSET) != 0xFFFF;
}

}  // namespace

PciIoDevice* PciBusDriver::ChildByHandle(EFI_HANDLE handle) {
  for (auto& [controller, bus] : buses_)
    for (auto& child : bus->children)
      if (child->Handle() == handle) return child.get();
  return nullptr;
}

PciIoDevice* PciBusDriver::FindChild(PciLocation location) {
  for (auto& [controller, bus] : buses_)
    for (auto& child : bus->children)
      if (child->Location() == location) return child.get();
  return nullptr;
}

void PciBusDriver::SetOptionRom(PciLocation location, std::vector<UINT8> image) {
  // The board's function gets a copy first, for children created later, since CreateChild takes
  // the ROM from there. A child that already exists is updated directly and may consume the image.
  if (PciFunction* function = board_.FindPciFunction(location)) function->SetOptionRom(image);
  if (PciIoDevice* child = FindChild(location)) child->SetOptionRom(std::move(image));
}

// Tells which protocol to open on the controller and which bus lies below it, or gives null when
// this driver cannot drive it. The result points to a global GUID, so Bus can keep the pointer in
// opened. The outputs are written only on success.
const EFI_GUID* PciBusDriver::ControllerKind(EFI_HANDLE controller, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL** root,
                                             UINT8* bus) {
  VOID* interface = nullptr;
  if (!EFI_ERROR(Open(controller, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, &interface, controller,
                      EFI_OPEN_PROTOCOL_GET_PROTOCOL))) {
    *root = static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*>(interface);
    *bus = 0;
    return &EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID;
  }
  // Only bridges this driver published: their bus numbers are known here.
  PciIoDevice* child = ChildByHandle(controller);
  if (child == nullptr) return nullptr;
  EFI_PCI_IO_PROTOCOL* pci_io = child->Protocol();
  UINT8 header = 0;
  UINT8 secondary = 0;
  // The mask drops the multi-function bit, so a header type of 0x81 is a bridge just as 0x01 is.
  if (EFI_ERROR(pci_io->Pci.Read(pci_io, EfiPciIoWidthUint8, PCI_HEADER_TYPE_OFFSET, 1, &header)) ||
      (header & HEADER_LAYOUT_CODE) != HEADER_TYPE_PCI_TO_PCI_BRIDGE ||
      EFI_ERROR(pci_io->Pci.Read(pci_io, EfiPciIoWidthUint8, PCI_BRIDGE_SECONDARY_BUS_REGISTER_OFFSET, 1,
                                 &secondary)))
    return nullptr;
  *root = child->RootBridge();
  *bus = secondary;
  return &EFI_PCI_IO_PROTOCOL_GUID;
}

EFI_STATUS PciBusDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // A null path asks for all children, an end node for none, and a PCI node for that one function.
  if (remaining != nullptr && !IsEndOfPath(remaining) && !IsPciNode(remaining)) return EFI_UNSUPPORTED;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = nullptr;
  UINT8 bus = 0;
  const EFI_GUID* kind = ControllerKind(controller, &root, &bus);
  if (kind == nullptr) return EFI_UNSUPPORTED;
  VOID* interface = nullptr;
  EFI_STATUS status = Open(controller, *kind, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  // A bus driver started before is started again for more children.
  if (status == EFI_ALREADY_STARTED) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  Close(controller, *kind, controller);
  return EFI_SUCCESS;
}

EFI_STATUS PciBusDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // A later Start on the same controller reuses the record and does not open the protocol again,
  // so a first call for one function can be followed by one for the rest.
  auto it = buses_.find(controller);
  if (it == buses_.end()) {
    EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = nullptr;
    UINT8 number = 0;
    const EFI_GUID* kind = ControllerKind(controller, &root, &number);
    if (kind == nullptr) return EFI_UNSUPPORTED;
    VOID* interface = nullptr;
    EFI_STATUS status = OpenByDriver(controller, *kind, &interface);
    if (EFI_ERROR(status)) return status;
    auto bus = std::make_unique<Bus>();
    bus->controller = controller;
    bus->opened = kind;
    bus->root = root;
    bus->number = number;
    it = buses_.emplace(controller, std::move(bus)).first;
  }
  return StartBus(*it->second, remaining);
}

EFI_STATUS PciBusDriver::StartBus(Bus& bus, const EFI_DEVICE_PATH_PROTOCOL* remaining) {
  if (IsEndOfPath(remaining)) return EFI_SUCCESS;
  if (remaining != nullptr) {
    const auto* node = reinterpret_cast<const PCI_DEVICE_PATH*>(remaining);
    // The node comes from the caller, so its numbers are checked before they form a config
    // address. An absent function still gives success, only without a child.
    if (node->Device <= PCI_MAX_DEVICE && node->Function <= PCI_MAX_FUNC &&
        FunctionPresent(bus.root, bus.number, node->Device, node->Function))
      CreateChild(bus, node->Device, node->Function);
    return EFI_SUCCESS;
  }
  // Tries 32 devices with 8 functions each, 256 slots in all; CreateChild skips those that already
  // have a child.
  for (UINT8 device = 0; device <= PCI_MAX_DEVICE; ++device)
    for (UINT8 function = 0; function <= PCI_MAX_FUNC; ++function)
      if (FunctionPresent(bus.root, bus.number, device, function)) CreateChild(bus, device, function);
  return EFI_SUCCESS;
}

void PciBusDriver::CreateChild(Bus& bus, UINT8 device, UINT8 function) {
  PciLocation location{bus.number, device, function};
  for (const auto& child : bus.children)
    if (child->Location() == location) return;
  const PciFunction* hardware = board_.FindPciFunction(location);
  if (hardware == nullptr) return;
  VOID* parent_path = nullptr;
  if (EFI_ERROR(Open(bus.controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &parent_path, bus.controller,
                     EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return;
  // Owned by the bus record before anything is installed, so that nothing
  // is left behind whatever the install runs into.
  bus.children.push_back(std::make_unique<PciIoDevice>(
      bus.root, location, static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(parent_path),
      PciIoDevice::SupportedAttributesFor(hardware->Config()), hardware->OptionRom()));
  PciIoDevice* child = bus.children.back().get();
  if (EFI_ERROR(child->Install())) {
    bus.children.pop_back();
    return;
  }
  // Records the child as a user of the parent's protocol. It needs the child's handle, so it comes
  // after Install, and StopChild closes this same open.
  OpenByChild(bus.controller, *bus.opened, child->Handle());
}

EFI_STATUS PciBusDriver::StopChild(Bus& bus, EFI_HANDLE handle) {
  // Searched anew at each use, since Uninstall runs other drivers' code and an iterator kept
  // across it might no longer be valid.
  auto find = [&] {
    return std::find_if(bus.children.begin(), bus.children.end(),
                        [&](const auto& child) { return child->Handle() == handle; });
  };
  if (find() == bus.children.end()) return EFI_INVALID_PARAMETER;
  Close(bus.controller, *bus.opened, handle);
  // Uninstalling stops every driver on the child first (a bridge child takes its own children with it).
  if (EFI_ERROR((*find())->Uninstall())) {
    // The child stays, so the open closed above is restored and the handle database again shows it
    // using the parent.
    OpenByChild(bus.controller, *bus.opened, handle);
    return EFI_DEVICE_ERROR;
  }
  bus.children.erase(find());
  return EFI_SUCCESS;
}

EFI_STATUS PciBusDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  auto it = buses_.find(controller);
  if (it == buses_.end()) return EFI_DEVICE_ERROR;
  Bus& bus = *it->second;
  // Without a child list this is the final stop, refused while children remain. The driver's opens
  // are closed before the record goes, and bus must not be used after the erase.
  if (child_count == 0) {
    if (!bus.children.empty()) return EFI_DEVICE_ERROR;
    CloseDriverOpens(controller);
    buses_.erase(controller);
    return EFI_SUCCESS;
  }
  if (children == nullptr) return EFI_INVALID_PARAMETER;
  bool all_stopped = true;
  // StopChild stands left of && so that it runs even after a failure: if the second of three
  // children refuses, the third is still stopped and the result is EFI_DEVICE_ERROR.
  for (UINTN i = 0; i < child_count; ++i)
    all_stopped = !EFI_ERROR(StopChild(bus, children[i])) && all_stopped;
  return all_stopped ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

}  // namespace emulator
