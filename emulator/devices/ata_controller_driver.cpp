/*
 * Binds to PCI mass-storage functions backed by emulated AHCI or IDE hardware and gives attached
 * devices child handles carrying block I/O and disk information. Supported and Start both resolve
 * the handle through ControllerOf first. The first Start opens PCI I/O and records the original
 * attributes in managed_; that or any later Start then creates children for the requested
 * positions through CreateDevice. The child objects live in devices_, which Stop prunes before it
 * restores the attributes and forgets the controller.
 */
#include "emulator/devices/ata_controller_driver.h"

#include "emulator/devices/pci_device_match.h"

namespace emulator {
namespace {

// Start masks this set with what the function reports as supported, because asking to enable an
// unsupported attribute makes the whole request fail.
constexpr UINT64 kDecodes =
    EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;

// The position a remaining-path node names on a controller of `mode`;
// false when the node is not of the controller's kind at all.
bool PositionOfNode(AtaControllerMode mode, const EFI_DEVICE_PATH_PROTOCOL* node, bool* named,
                    UINT16* position) {
  *named = false;
  if (node->Type != MESSAGING_DEVICE_PATH) return false;
  if (mode == AtaControllerMode::Ahci) {
    // The length is compared before the cast, so the fields read below are known to lie inside the
    // node.
    if (node->SubType != MSG_SATA_DP || DevicePathNodeLength(node) != sizeof(SATA_DEVICE_PATH)) return false;
    const auto* sata = reinterpret_cast<const SATA_DEVICE_PATH*>(node);
    *named =
        sata->HBAPortNumber < kAhciMaxPorts && sata->PortMultiplierPortNumber == 0xFFFF && sata->Lun == 0;
    *position = sata->HBAPortNumber;
    // True with *named false means the right kind of node but no usable position, for example port
    // 32 or a nonzero Lun. Supported accepts such a node, and Start creates no child for it.
    return true;
  }
  if (node->SubType != MSG_ATAPI_DP || DevicePathNodeLength(node) != sizeof(ATAPI_DEVICE_PATH)) return false;
  const auto* ata = reinterpret_cast<const ATAPI_DEVICE_PATH*>(node);
  *named = ata->PrimarySecondary <= kIdeSecondary && ata->SlaveMaster <= kIdeSlave && ata->Lun == 0;
  *position = IdePosition(ata->PrimarySecondary, ata->SlaveMaster);
  // The position is computed even when the fields are out of range, so callers must test *named
  // before using it. Secondary slave gives 1 * 2 + 1 = 3.
  return true;
}

}  // namespace

// Opening with GET_PROTOCOL takes no ownership, so this works both before and after the driver has
// started on the controller and needs no matching close.
AtaController* AtaControllerDriver::ControllerOf(EFI_HANDLE controller, EFI_PCI_IO_PROTOCOL** pci_io) {
  VOID* interface = nullptr;
  if (EFI_ERROR(
          Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return nullptr;
  *pci_io = static_cast<EFI_PCI_IO_PROTOCOL*>(interface);
  PciClassCode code{};
  if (!ReadPciClassCode(*pci_io, &code) || code.base_class != PCI_CLASS_MASS_STORAGE) return nullptr;
  AtaControllerMode mode;
  // A SATA function counts only with the AHCI programming interface, whereas an IDE function is
  // accepted with any interface value.
  if (code.sub_class == PCI_CLASS_MASS_STORAGE_SATADPA && code.interface == PCI_IF_MASS_STORAGE_AHCI)
    mode = AtaControllerMode::Ahci;
  else if (code.sub_class == PCI_CLASS_MASS_STORAGE_IDE)
    mode = AtaControllerMode::Ide;
  else
    return nullptr;
  AtaController* hardware = BoardHardwareOf<AtaController>(board_, *pci_io);
  // The modes must agree because positions are numbered differently in each: 2 is a port under
  // AHCI but the secondary master under IDE.
  return hardware != nullptr && hardware->Mode() == mode ? hardware : nullptr;
}

EFI_STATUS AtaControllerDriver::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  EFI_PCI_IO_PROTOCOL* pci_io = nullptr;
  AtaController* hardware = ControllerOf(controller, &pci_io);
  if (hardware == nullptr) return EFI_UNSUPPORTED;
  bool named = false;
  UINT16 position = 0;
  // Only the kind of node matters here. A node naming an empty position still passes, and the
  // values stored in named and position are not used.
  if (remaining != nullptr && !IsEndOfPath(remaining) &&
      !PositionOfNode(hardware->Mode(), remaining, &named, &position))
    return EFI_UNSUPPORTED;
  // This must come before the test open, which would report a controller this driver already holds
  // as taken.
  if (managed_.count(controller) != 0) return EFI_SUCCESS;  // started before: may add the named device
  VOID* interface = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &interface, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // The open was only a probe for a competing driver; it is released at once because Start makes
  // its own.
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

EFI_STATUS AtaControllerDriver::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  EFI_PCI_IO_PROTOCOL* pci_io = nullptr;
  AtaController* hardware = ControllerOf(controller, &pci_io);
  if (hardware == nullptr) return EFI_UNSUPPORTED;
  // Done once per controller. Repeating it would save the already enabled attributes as the
  // original ones, and Stop would then restore the wrong state.
  if (managed_.count(controller) == 0) {
    VOID* interface = nullptr;
    EFI_STATUS status = OpenByDriver(controller, EFI_PCI_IO_PROTOCOL_GUID, &interface);
    if (EFI_ERROR(status)) return status;
    UINT64 original = 0, supported = 0;
    pci_io->Attributes(pci_io, EfiPciIoAttributeOperationGet, 0, &original);
    pci_io->Attributes(pci_io, EfiPciIoAttributeOperationSupported, 0, &supported);
    pci_io->Attributes(pci_io, EfiPciIoAttributeOperationEnable, supported & kDecodes, nullptr);
    managed_[controller] = {pci_io, original};
  }
  if (IsEndOfPath(remaining)) return EFI_SUCCESS;
  // A missing device or a node that names none is not an error: the controller stays started, and
  // a later call can add the child.
  if (remaining != nullptr) {
    bool named = false;
    UINT16 position = 0;
    if (PositionOfNode(hardware->Mode(), remaining, &named, &position) && named &&
        hardware->DeviceAt(position) != nullptr)
      CreateDevice(controller, *hardware, position);
    return EFI_SUCCESS;
  }
  // With no remaining path every attached device gets a child; those created by an earlier call
  // are skipped inside CreateDevice.
  for (const auto& [position, device] : hardware->Devices()) CreateDevice(controller, *hardware, position);
  return EFI_SUCCESS;
}

// The position must hold a device, since DeviceAt is dereferenced without a test; both calls in
// Start ensure this.
void AtaControllerDriver::CreateDevice(EFI_HANDLE controller, const AtaController& hardware,
                                       UINT16 position) {
  for (const AtaDiskDevice* existing : devices_.Of(controller))
    if (existing->Position() == position) return;
  // The object is created before the handle because AddChild needs its device node and protocol
  // interfaces.
  AtaDiskDevice& device = devices_.Add(
      controller, std::make_unique<AtaDiskDevice>(hardware.Mode(), position, *hardware.DeviceAt(position)));
  EFI_HANDLE child = nullptr;
  EFI_STATUS status = AddChild(
      controller, EFI_PCI_IO_PROTOCOL_GUID, device.DeviceNode(),
      {{EFI_BLOCK_IO_PROTOCOL_GUID, device.BlockIo()}, {EFI_DISK_INFO_PROTOCOL_GUID, device.DiskInfo()}},
      &child);
  // A failure discards just this object and is not reported, so Start goes on to the other
  // positions.
  if (EFI_ERROR(status)) {
    devices_.Remove(&device);
    return;
  }
  devices_.SetHandle(&device, child);
  device.SetHandle(child);
}

EFI_STATUS AtaControllerDriver::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  EFI_STATUS status = EmulatedDriver::Stop(controller, child_count, children);
  // Runs whatever the status, so that devices_ follows the children that actually remain after a
  // partly failed stop.
  devices_.Prune(controller, ChildrenOf(controller));
  // A call without children is the one that stops the controller itself. Erasing the entry
  // afterwards makes the next Start open PCI I/O and save the attributes afresh.
  if (child_count == 0 && !EFI_ERROR(status)) {
    auto it = managed_.find(controller);
    if (it != managed_.end()) {
      it->second.pci_io->Attributes(it->second.pci_io, EfiPciIoAttributeOperationSet,
                                    it->second.original_attributes, nullptr);
      managed_.erase(it);
    }
  }
  return status;
}

}  // namespace emulator
