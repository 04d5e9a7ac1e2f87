/*
 * Binds to a PCI function that is an ISA bridge, publishes a child handle for each configured
 * device, and answers the I/O calls made through those handles. Supported only probes the class
 * code, Start keeps the PCI protocol open and builds the children, and Stop takes the children
 * away before a last call without children gives the PCI protocol back. A Child owns the memory
 * that its installed protocol, resource list and device path point into, so it must stay in place
 * until its uninstall succeeds.
 */
#include "emulator/devices/lpc_isa_bus.h"

#include <cstring>

#include "emulator/devices/pci_device_match.h"
#include "uefi/pci.h"
#include "uefi/protocols/pci_io.h"

namespace emulator {
namespace {

EFI_ISA_ACPI_RESOURCE Io(UINT32 start, UINT32 end) { return {EfiIsaAcpiResourceIo, 0, start, end}; }
// An interrupt is a range of one: IRQ 4 starts and ends at 4.
EFI_ISA_ACPI_RESOURCE Irq(UINT32 line) { return {EfiIsaAcpiResourceInterrupt, 0, line, line}; }

// The unit of one access, or 0 for a width that does not exist on ISA.
UINT32 WidthBytes(EFI_ISA_IO_PROTOCOL_WIDTH width) {
  // The widths come in groups of four (plain, FIFO, fill), each 8, 16, 32 bits and reserved, so
  // the remainder gives the unit. EfiIsaIoWidthFifoUint16 is 5, and 5 % 4 = 1 means two bytes.
  switch (width % 4) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

std::vector<IsaDeviceConfig> ReferenceIsaDevices() {
  return {
      {kPnpPs2Keyboard, 0, {Io(0x60, 0x60), Io(0x64, 0x64), Irq(1)}},
      {kPnpSerialPort, 0, {Io(0x3F8, 0x3FF), Irq(4)}},
  };
}

LpcIsaBus::LpcIsaBus(std::vector<IsaDeviceConfig> devices)
    : EmulatedDriver("LpcIsaBus"), devices_(std::move(devices)) {}

// Uninstalling has to happen here: by the time the base destructor runs, the overrides of this
// class and children_ are gone.
LpcIsaBus::~LpcIsaBus() { Uninstall(); }

std::vector<EFI_HANDLE> LpcIsaBus::Children() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& child : children_) handles.push_back(child->handle);
  return handles;
}

EFI_STATUS LpcIsaBus::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // The bus makes all of its children at once; a remaining path can only name one of them.
  if (remaining != nullptr && !path_bytes::IsEndNode(remaining) &&
      (remaining->Type != ACPI_DEVICE_PATH || remaining->SubType != ACPI_DP))
    return EFI_UNSUPPORTED;
  VOID* pci_io = nullptr;
  // The open fails if a driver already holds the function, and that error goes back unchanged.
  // When it succeeds it is closed again below, because Start makes its own.
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci_io, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  PciClassCode code;
  bool bridge = ReadPciClassCode(static_cast<EFI_PCI_IO_PROTOCOL*>(pci_io), &code) &&
                code.base_class == PCI_CLASS_BRIDGE && code.sub_class == PCI_CLASS_BRIDGE_ISA;
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, controller);
  return bridge ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS LpcIsaBus::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* pci_io = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci_io, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  VOID* parent_path = nullptr;
  status = Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &parent_path, controller,
                EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) {
    // No child exists yet, so giving back the driver's opens is the whole undo.
    CloseDriverOpens(controller);
    return status;
  }
  EFI_BOOT_SERVICES* bs = emulator::BootServices();
  for (const auto& device : devices_) {
    // Kept in the bus from the start: a boot may end inside the services called below.
    children_.push_back(std::make_unique<Child>());
    Child* child = children_.back().get();
    child->bus = controller;
    child->resources = device.resources;
    // CheckAccess gets no entry count and stops at this terminator. It must be appended before
    // data() is taken below, since growing the vector may move its array.
    child->resources.push_back({EfiIsaAcpiResourceEndOfList, 0, 0, 0});
    child->resource_list.Device = {EisaPnpId(device.pnp_id), device.uid};
    child->resource_list.ResourceItem = child->resources.data();
    EFI_ISA_IO_PROTOCOL& isa = child->isa_io.protocol;
    isa.Io = {IoRead, IoWrite};
    isa.Mem = {MemRead, MemWrite};
    isa.CopyMem = CopyMem;
    isa.Map = Map;
    isa.Unmap = Unmap;
    isa.AllocateBuffer = AllocateBuffer;
    isa.FreeBuffer = FreeBuffer;
    isa.Flush = Flush;
    isa.ResourceList = &child->resource_list;
    child->isa_io.owner = child;
    // The devices sit behind the ISA bridge node of the LPC function, as the
    // board's console defaults name them: .../Pci(0x1F,0x0)/Acpi(PNP0A05,0)/Acpi(PNPxxxx,uid).
    ACPI_HID_DEVICE_PATH bridge = {
        {ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, EisaPnpId(kPnpIsaBridge), 0};
    ACPI_HID_DEVICE_PATH node = {
        {ACPI_DEVICE_PATH, ACPI_DP, {sizeof(ACPI_HID_DEVICE_PATH), 0}}, EisaPnpId(device.pnp_id), device.uid};
    // Two appends, parent to bridge and bridge to device: the serial port's path ends in
    // Acpi(PNP0A05,0)/Acpi(PNP0501,0).
    path_bytes::Bytes behind_bridge =
        path_bytes::AppendNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent_path), &bridge.Header);
    child->path = path_bytes::AppendNode(path_bytes::View(behind_bridge), &node.Header);

    // A null handle asks the install call for a new one.
    EFI_HANDLE handle = nullptr;
    status = bs->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                   path_bytes::View(child->path), &EFI_ISA_IO_PROTOCOL_GUID,
                                                   &child->isa_io.protocol, nullptr);
    // A child that fails is dropped and the others go on, so Start succeeds even when no child
    // could be installed, and Children may return fewer handles than the device list has entries.
    if (EFI_ERROR(status)) {
      children_.pop_back();
      continue;
    }
    child->handle = handle;
    // Marks the new handle as a child user of the controller's PCI protocol, which is how the boot
    // services know it as a child of this controller.
    OpenByChild(controller, EFI_PCI_IO_PROTOCOL_GUID, handle);
  }
  return EFI_SUCCESS;
}

// Leaves the record in children_ for the caller to erase, and only on success: after a failure the
// installed interfaces still point into it.
EFI_STATUS LpcIsaBus::DestroyChild(Child& child) {
  // A driver that will not let go of the child keeps it alive.
  EFI_BOOT_SERVICES* bs = emulator::BootServices();
  // The child's use of the PCI protocol ends before the uninstall and is put back if that fails,
  // so a surviving child still belongs to the controller.
  Close(child.bus, EFI_PCI_IO_PROTOCOL_GUID, child.handle);
  EFI_STATUS status = bs->UninstallMultipleProtocolInterfaces(
      child.handle, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(child.path), &EFI_ISA_IO_PROTOCOL_GUID,
      &child.isa_io.protocol, nullptr);
  if (EFI_ERROR(status)) {
    OpenByChild(child.bus, EFI_PCI_IO_PROTOCOL_GUID, child.handle);
  }
  return status;
}

EFI_STATUS LpcIsaBus::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  if (child_count == 0) {
    CloseDriverOpens(controller);
    return EFI_SUCCESS;
  }
  bool all_stopped = true;
  for (UINTN i = 0; i < child_count; ++i) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
      // One list holds the children of every bridge the driver runs on, so both handle and bus
      // must match. A handle that matches nothing is passed over and is not counted as a failure.
      if ((*it)->handle != children[i] || (*it)->bus != controller) continue;
      if (EFI_ERROR(DestroyChild(**it))) {
        all_stopped = false;
      } else {
        // This invalidates the iterator, so the loop must be left before it advances.
        children_.erase(it);
      }
      break;
    }
  }
  return all_stopped ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS LpcIsaBus::CheckAccess(EFI_ISA_IO_PROTOCOL* This, UINT32 type, EFI_ISA_IO_PROTOCOL_WIDTH width,
                                  UINT32 offset, UINTN count, VOID* buffer) {
  if (This == nullptr || buffer == nullptr || width >= EfiIsaIoWidthMaximum) return EFI_INVALID_PARAMETER;
  UINT32 unit = WidthBytes(width);
  if (unit == 0 || count == 0) return EFI_INVALID_PARAMETER;
  if (count > 0x10000) return EFI_INVALID_PARAMETER;  // wider than the ISA I/O space
  bool fifo = width >= EfiIsaIoWidthFifoUint8 && width <= EfiIsaIoWidthFifoReserved;
  // A FIFO access stays at one address, so one unit has to fit; other accesses cover count units.
  // For the serial port, eight bytes from 0x3F8 end at 0x3FF and pass, nine end at 0x400 and fail.
  // The 64-bit sums keep an offset near the top of the 32-bit range from wrapping.
  UINT64 span = fifo ? unit : UINT64{unit} * count;
  UINT64 first = offset;
  UINT64 last = first + span - 1;
  // The whole span must lie inside a single entry. A two-byte access at the keyboard's port 0x60
  // fails, because that entry ends at 0x60.
  for (const EFI_ISA_ACPI_RESOURCE* r = This->ResourceList->ResourceItem;
       r->Type != EfiIsaAcpiResourceEndOfList; ++r)
    if (r->Type == type && first >= r->StartRange && last <= r->EndRange) return EFI_SUCCESS;
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI LpcIsaBus::IoRead(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width, UINT32 offset,
                                    UINTN count, VOID* buffer) noexcept {
  EFI_STATUS status = CheckAccess(This, EfiIsaAcpiResourceIo, width, offset, count, buffer);
  if (EFI_ERROR(status)) return status;
  // A fill read puts each element into the same buffer slot, so one unit is written; plain and
  // FIFO reads write count units, six bytes for three 16-bit reads. CheckAccess has already
  // refused widths past the fill group.
  bool fill = width >= EfiIsaIoWidthFillUint8;
  std::memset(buffer, 0xFF, WidthBytes(width) * (fill ? 1 : count));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LpcIsaBus::IoWrite(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width,
                                     UINT32 offset, UINTN count, VOID* buffer) noexcept {
  return CheckAccess(This, EfiIsaAcpiResourceIo, width, offset, count, buffer);
}

EFI_STATUS EFIAPI LpcIsaBus::MemRead(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width,
                                     UINT32 offset, UINTN count, VOID* buffer) noexcept {
  // The reference devices list no memory ranges, so with them each memory access ends here with
  // EFI_INVALID_PARAMETER.
  EFI_STATUS status = CheckAccess(This, EfiIsaAcpiResourceMemory, width, offset, count, buffer);
  if (EFI_ERROR(status)) return status;
  bool fill = width >= EfiIsaIoWidthFillUint8;
  std::memset(buffer, 0xFF, WidthBytes(width) * (fill ? 1 : count));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LpcIsaBus::MemWrite(EFI_ISA_IO_PROTOCOL* This, EFI_ISA_IO_PROTOCOL_WIDTH width,
                                      UINT32 offset, UINTN count, VOID* buffer) noexcept {
  return CheckAccess(This, EfiIsaAcpiResourceMemory, width, offset, count, buffer);
}

EFI_STATUS EFIAPI LpcIsaBus::CopyMem(EFI_ISA_IO_PROTOCOL*, EFI_ISA_IO_PROTOCOL_WIDTH, UINT32, UINT32,
                                     UINTN) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LpcIsaBus::Map(EFI_ISA_IO_PROTOCOL*, EFI_ISA_IO_PROTOCOL_OPERATION, UINT8, UINT32, VOID*,
                                 UINTN*, EFI_PHYSICAL_ADDRESS*, VOID**) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LpcIsaBus::Unmap(EFI_ISA_IO_PROTOCOL*, VOID*) noexcept { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI LpcIsaBus::AllocateBuffer(EFI_ISA_IO_PROTOCOL*, EFI_ALLOCATE_TYPE, EFI_MEMORY_TYPE, UINTN,
                                            VOID**, UINT64) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LpcIsaBus::FreeBuffer(EFI_ISA_IO_PROTOCOL*, UINTN, VOID*) noexcept {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI LpcIsaBus::Flush(EFI_ISA_IO_PROTOCOL* This) noexcept {
  // No write is ever held back, so success needs no work.
  return This == nullptr ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

}  // namespace emulator
