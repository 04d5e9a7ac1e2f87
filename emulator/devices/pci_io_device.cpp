/*
 * Implements PCI I/O for one emulated function by forwarding nearly all work to the root bridge
 * protocol. The constructor fills the protocol table and builds the device path, and Install then
 * publishes both on a handle. Each static entry point that needs the device recovers it from the
 * protocol pointer. Configuration accesses gain the function's bus, device and function numbers on
 * the way down, while memory and I/O accesses go through only for the pass-through BAR. The
 * current attributes are shared state: ApplyAttributes changes them together with the command
 * register, and Map and AllocateBuffer consult them for 64-bit addressing.
 */
#include "emulator/devices/pci_io_device.h"

#include "emulator/core/path_bytes.h"

namespace emulator {
namespace {

// Relies on the owner pointer that the constructor stores beside the protocol, so This must be the
// table embedded in a PciIoDevice.
PciIoDevice* Device(EFI_PCI_IO_PROTOCOL* This) { return OwnerOf<PciIoDevice>(This); }

// The emulated functions decode no BARs; only the pass-through index reaches
// the root bridge's address spaces.
constexpr EFI_STATUS kNoSuchBar = EFI_UNSUPPORTED;

// A BAR access: the pass-through BAR is the root bridge's own space, reached through `access`.
EFI_STATUS PassThrough(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM access,
                       EFI_PCI_IO_PROTOCOL_WIDTH width, UINT8 bar, UINT64 offset, UINTN count, VOID* buffer) {
  // BAR indexes 0 to 5 end here with EFI_UNSUPPORTED, before the root bridge is touched.
  if (bar != EFI_PCI_IO_PASS_THROUGH_BAR) return kNoSuchBar;
  // The cast holds because both protocols number their access widths identically. The offset is
  // passed on unchanged, as an address in the root bridge's space.
  return access(root, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(width), offset, count, buffer);
}

// The attributes that have a matching enable bit in the command register. ApplyAttributes also
// uses them as the mask of bits it may change.
constexpr UINT64 kDecodeAttributes =
    EFI_PCI_IO_ATTRIBUTE_IO | EFI_PCI_IO_ATTRIBUTE_MEMORY | EFI_PCI_IO_ATTRIBUTE_BUS_MASTER;

// Attributes without a command bit are ignored. I/O plus bus master, for example, gives 0x0001 |
// 0x0004 = 0x0005.
UINT16 CommandBitsFor(UINT64 attributes) {
  UINT16 command = 0;
  if ((attributes & EFI_PCI_IO_ATTRIBUTE_IO) != 0) command |= EFI_PCI_COMMAND_IO_SPACE;
  if ((attributes & EFI_PCI_IO_ATTRIBUTE_MEMORY) != 0) command |= EFI_PCI_COMMAND_MEMORY_SPACE;
  if ((attributes & EFI_PCI_IO_ATTRIBUTE_BUS_MASTER) != 0) command |= EFI_PCI_COMMAND_BUS_MASTER;
  return command;
}

}  // namespace

PciIoDevice::PciIoDevice(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root, PciLocation location,
                         const EFI_DEVICE_PATH_PROTOCOL* parent_path, UINT64 supported_attributes,
                         std::vector<UINT8> option_rom)
    : root_(root), location_(location), option_rom_(std::move(option_rom)), supported_(supported_attributes) {
  // Must be set before any entry point runs, because Device() finds the object through it.
  io_.owner = this;
  EFI_PCI_IO_PROTOCOL& p = io_.protocol;
  p.PollMem = PollMem;
  p.PollIo = PollIo;
  p.Mem = {MemRead, MemWrite};
  p.Io = {IoRead, IoWrite};
  p.Pci = {ConfigRead, ConfigWrite};
  p.CopyMem = CopyMem;
  p.Map = Map;
  p.Unmap = Unmap;
  p.AllocateBuffer = AllocateBuffer;
  p.FreeBuffer = FreeBuffer;
  p.Flush = Flush;
  p.GetLocation = GetLocation;
  p.Attributes = Attributes;
  p.GetBarAttributes = GetBarAttributes;
  p.SetBarAttributes = SetBarAttributes;
  // The argument is a by-value copy of the member, so assigning it back is harmless; the call is
  // made for its other effect, filling RomSize and RomImage.
  SetOptionRom(option_rom_);

  // A PCI device path node stores the function before the device: device 1Fh, function 2 becomes
  // the bytes 02 1F.
  UINT8 node[2] = {location.function, location.device};
  auto pci = path_bytes::Node(HARDWARE_DEVICE_PATH, HW_PCI_DP, node, sizeof(node));
  // The full path is the parent's path plus this node. It is kept in the object because Install
  // publishes a pointer to these bytes.
  path_ = path_bytes::AppendNode(parent_path, path_bytes::View(pci));
}

void PciIoDevice::SetOptionRom(std::vector<UINT8> image) {
  // RomImage points into this vector, so replacing the image ends the life of any pointer a caller
  // read earlier. Size and pointer are therefore refreshed right after it, with a null pointer for
  // an empty image.
  option_rom_ = std::move(image);
  io_.protocol.RomSize = option_rom_.size();
  io_.protocol.RomImage = option_rom_.empty() ? nullptr : option_rom_.data();
}

// One call installs both protocols, so the handle gets the device path and PCI I/O together or
// neither. The protocols refer to path_ and io_ in place, so the object must outlive the
// installation.
EFI_STATUS PciIoDevice::Install() {
  return BootServices()->InstallMultipleProtocolInterfaces(&handle_, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                           path_.data(), &EFI_PCI_IO_PROTOCOL_GUID,
                                                           &io_.protocol, nullptr);
}

// Interfaces are matched by pointer, so these must be the same addresses that Install passed. If a
// driver still holds one of them and will not let go, the call fails and both stay installed; the
// caller must then keep the object alive.
EFI_STATUS PciIoDevice::Uninstall() {
  return BootServices()->UninstallMultipleProtocolInterfaces(handle_, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                             path_.data(), &EFI_PCI_IO_PROTOCOL_GUID,
                                                             &io_.protocol, nullptr);
}

// Every function gets the common set, and the class code adds the legacy ranges that belong to its
// kind. A function of class 03/00 gains the VGA attributes, while one of class 02/00 gets the
// common set alone. The result is the limit that Attributes enforces.
UINT64 PciIoDevice::SupportedAttributesFor(const PciConfigSpace& config) {
  UINT64 supported = kDecodeAttributes | EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE |
                     EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE | EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED |
                     EFI_PCI_IO_ATTRIBUTE_MEMORY_DISABLE;
  if (config.BaseClass() == PCI_CLASS_DISPLAY && config.SubClass() == PCI_CLASS_DISPLAY_VGA)
    supported |= EFI_PCI_IO_ATTRIBUTE_VGA_MEMORY | EFI_PCI_IO_ATTRIBUTE_VGA_IO |
                 EFI_PCI_IO_ATTRIBUTE_VGA_IO_16 | EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO |
                 EFI_PCI_IO_ATTRIBUTE_VGA_PALETTE_IO_16;
  if (config.BaseClass() == PCI_CLASS_MASS_STORAGE && config.SubClass() == PCI_CLASS_MASS_STORAGE_IDE)
    supported |= EFI_PCI_IO_ATTRIBUTE_IDE_PRIMARY_IO | EFI_PCI_IO_ATTRIBUTE_IDE_SECONDARY_IO;
  if (config.BaseClass() == PCI_CLASS_BRIDGE && config.SubClass() == PCI_CLASS_BRIDGE_ISA)
    supported |= EFI_PCI_IO_ATTRIBUTE_ISA_IO | EFI_PCI_IO_ATTRIBUTE_ISA_IO_16 |
                 EFI_PCI_IO_ATTRIBUTE_ISA_MOTHERBOARD_IO;
  return supported;
}

UINT64 PciIoDevice::ConfigAddress(UINT32 offset) const {
  // Packs bus, device and function above the register number: bus 0, device 1Fh, function 2,
  // offset 10h becomes 0x001F0210. Registers from 100h up do not fit the low byte, so the macro
  // places them in the upper 32 bits.
  return EFI_PCI_ADDRESS(location_.bus, location_.device, location_.function, offset);
}

// Shared by ConfigRead and ConfigWrite, which differ only in the root bridge function they pass as
// access.
EFI_STATUS PciIoDevice::ConfigAccess(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_IO_MEM access,
                                     EFI_PCI_IO_PROTOCOL_WIDTH width, UINT32 offset, UINTN count,
                                     VOID* buffer) {
  // Offsets past the function's space are refused here: the root bridge
  // would take them as another register encoding.
  if (offset >= PCI_EXPRESS_CONFIG_SPACE_SIZE) return EFI_UNSUPPORTED;
  EFI_STATUS status = access(root_, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(width),
                             ConfigAddress(offset), count, buffer);
  // EFI_INVALID_PARAMETER is kept only when the buffer is null or the width is out of range. In
  // other cases the caller's arguments look well formed, so the refusal is reported as
  // EFI_UNSUPPORTED, the PCI I/O status for a range that cannot be accessed.
  return status == EFI_INVALID_PARAMETER && buffer != nullptr && width < EfiPciIoWidthMaximum
             ? EFI_UNSUPPORTED
             : status;
}

EFI_STATUS EFIAPI PciIoDevice::ConfigRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                          UINT32 Offset, UINTN Count, VOID* Buffer) noexcept {
  PciIoDevice* device = Device(This);
  return device->ConfigAccess(device->root_->Pci.Read, Width, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoDevice::ConfigWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                           UINT32 Offset, UINTN Count, VOID* Buffer) noexcept {
  PciIoDevice* device = Device(This);
  return device->ConfigAccess(device->root_->Pci.Write, Width, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoDevice::MemRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return PassThrough(root, root->Mem.Read, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoDevice::MemWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                        UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return PassThrough(root, root->Mem.Write, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoDevice::IoRead(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                      UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return PassThrough(root, root->Io.Read, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoDevice::IoWrite(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT8 BarIndex, UINT64 Offset, UINTN Count, VOID* Buffer) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return PassThrough(root, root->Io.Write, Width, BarIndex, Offset, Count, Buffer);
}

EFI_STATUS EFIAPI PciIoDevice::PollMem(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT8 BarIndex, UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay,
                                       UINT64* Result) noexcept {
  // Polling has its own BAR check because its argument list does not fit PassThrough.
  if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return kNoSuchBar;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return root->PollMem(root, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width), Offset, Mask, Value,
                       Delay, Result);
}

EFI_STATUS EFIAPI PciIoDevice::PollIo(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                      UINT8 BarIndex, UINT64 Offset, UINT64 Mask, UINT64 Value, UINT64 Delay,
                                      UINT64* Result) noexcept {
  if (BarIndex != EFI_PCI_IO_PASS_THROUGH_BAR) return kNoSuchBar;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return root->PollIo(root, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width), Offset, Mask, Value,
                      Delay, Result);
}

EFI_STATUS EFIAPI PciIoDevice::CopyMem(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_WIDTH Width,
                                       UINT8 DestBarIndex, UINT64 DestOffset, UINT8 SrcBarIndex,
                                       UINT64 SrcOffset, UINTN Count) noexcept {
  // Both ends must use the pass-through BAR, as the copy runs within the root bridge's memory
  // space and the two offsets are addresses there.
  if (DestBarIndex != EFI_PCI_IO_PASS_THROUGH_BAR || SrcBarIndex != EFI_PCI_IO_PASS_THROUGH_BAR)
    return kNoSuchBar;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return root->CopyMem(root, static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH>(Width), DestOffset, SrcOffset,
                       Count);
}

EFI_STATUS EFIAPI PciIoDevice::Map(EFI_PCI_IO_PROTOCOL* This, EFI_PCI_IO_PROTOCOL_OPERATION Operation,
                                   VOID* HostAddress, UINTN* NumberOfBytes,
                                   EFI_PHYSICAL_ADDRESS* DeviceAddress, VOID** Mapping) noexcept {
  // Checked before the conversion below, which is only meaningful for the three PCI I/O
  // operations.
  if (Operation >= EfiPciIoOperationMaximum) return EFI_INVALID_PARAMETER;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  // A device that cannot do dual-address cycles is given the 32-bit operations.
  auto operation = static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION>(Operation);
  // The 64-bit operations follow the 32-bit ones in the same order, so adding the first of them
  // converts: bus master write, 1, plus 3 gives 4, the 64-bit write. The current attributes
  // decide, so a driver has to enable dual-address cycles before it maps.
  if ((Device(This)->attributes_ & EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE) != 0)
    operation = static_cast<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION>(
        UINT32{Operation} + UINT32{EfiPciOperationBusMasterRead64});
  return root->Map(root, operation, HostAddress, NumberOfBytes, DeviceAddress, Mapping);
}

EFI_STATUS EFIAPI PciIoDevice::Unmap(EFI_PCI_IO_PROTOCOL* This, VOID* Mapping) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return root->Unmap(root, Mapping);
}

EFI_STATUS EFIAPI PciIoDevice::AllocateBuffer(EFI_PCI_IO_PROTOCOL* This, EFI_ALLOCATE_TYPE Type,
                                              EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID** HostAddress,
                                              UINT64 Attributes) noexcept {
  constexpr UINT64 kAllowed = EFI_PCI_IO_ATTRIBUTE_MEMORY_WRITE_COMBINE | EFI_PCI_IO_ATTRIBUTE_MEMORY_CACHED;
  // A caller may ask only for the two caching attributes. Passing the dual-address attribute here
  // is refused too, since it is taken from the device's own state.
  if ((Attributes & ~kAllowed) != 0) return EFI_UNSUPPORTED;
  PciIoDevice* device = Device(This);
  UINT64 dual = device->attributes_ & EFI_PCI_IO_ATTRIBUTE_DUAL_ADDRESS_CYCLE;
  // The attribute bits have the same values in both protocols, so they are passed on without
  // translation.
  return device->root_->AllocateBuffer(device->root_, Type, MemoryType, Pages, HostAddress,
                                       Attributes | dual);
}

EFI_STATUS EFIAPI PciIoDevice::FreeBuffer(EFI_PCI_IO_PROTOCOL* This, UINTN Pages,
                                          VOID* HostAddress) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return root->FreeBuffer(root, Pages, HostAddress);
}

EFI_STATUS EFIAPI PciIoDevice::Flush(EFI_PCI_IO_PROTOCOL* This) noexcept {
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* root = Device(This)->root_;
  return root->Flush(root);
}

EFI_STATUS EFIAPI PciIoDevice::GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                                           UINTN* DeviceNumber, UINTN* FunctionNumber) noexcept {
  // All four pointers are checked before the first store, so a refused call leaves every output
  // untouched.
  if (SegmentNumber == nullptr || BusNumber == nullptr || DeviceNumber == nullptr ||
      FunctionNumber == nullptr)
    return EFI_INVALID_PARAMETER;
  PciIoDevice* device = Device(This);
  *SegmentNumber = device->root_->SegmentNumber;
  *BusNumber = device->location_.bus;
  *DeviceNumber = device->location_.device;
  *FunctionNumber = device->location_.function;
  return EFI_SUCCESS;
}

// Makes attributes the complete new set: it reads the command register, replaces the decode bits
// and writes it back. The stored set changes last, so a failed read or write leaves it as it was.
EFI_STATUS PciIoDevice::ApplyAttributes(UINT64 attributes) {
  UINT16 command = 0;
  EFI_STATUS status = ConfigRead(&io_.protocol, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, 1, &command);
  if (EFI_ERROR(status)) return status;
  // Clears the three decode bits, then sets the wanted ones and keeps the rest. With 0x0107 in the
  // register and only memory requested, 0x0100 | 0x0002 gives 0x0102.
  command = static_cast<UINT16>((command & ~CommandBitsFor(kDecodeAttributes)) | CommandBitsFor(attributes));
  status = ConfigWrite(&io_.protocol, EfiPciIoWidthUint16, PCI_COMMAND_OFFSET, 1, &command);
  if (EFI_ERROR(status)) return status;
  // This also records attributes that have no command bit, such as dual-address cycles; for those,
  // nothing but this field changes.
  attributes_ = attributes;
  return EFI_SUCCESS;
}

// Get and Supported only report through Result. Set, Enable and Disable each work out a full new
// set for ApplyAttributes and do not use Result.
EFI_STATUS EFIAPI PciIoDevice::Attributes(EFI_PCI_IO_PROTOCOL* This,
                                          EFI_PCI_IO_PROTOCOL_ATTRIBUTE_OPERATION Operation,
                                          UINT64 Attributes, UINT64* Result) noexcept {
  PciIoDevice* device = Device(This);
  switch (Operation) {
    case EfiPciIoAttributeOperationGet:
    case EfiPciIoAttributeOperationSupported:
      if (Result == nullptr) return EFI_INVALID_PARAMETER;
      *Result = Operation == EfiPciIoAttributeOperationGet ? device->attributes_ : device->supported_;
      return EFI_SUCCESS;
    case EfiPciIoAttributeOperationSet:
    case EfiPciIoAttributeOperationEnable:
    case EfiPciIoAttributeOperationDisable:
      // A single unsupported bit refuses the whole request, for Disable as well, and nothing is
      // applied.
      if ((Attributes & ~device->supported_) != 0) return EFI_UNSUPPORTED;
      if (Operation == EfiPciIoAttributeOperationSet) return device->ApplyAttributes(Attributes);
      // With I/O and memory enabled, enabling bus master yields all three; disabling I/O after
      // that leaves memory and bus master.
      if (Operation == EfiPciIoAttributeOperationEnable)
        return device->ApplyAttributes(device->attributes_ | Attributes);
      return device->ApplyAttributes(device->attributes_ & ~Attributes);
    default:
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS EFIAPI PciIoDevice::GetBarAttributes(EFI_PCI_IO_PROTOCOL*, UINT8, UINT64* Supports,
                                                VOID** Resources) noexcept {
  // Either output may be omitted but not both; this mistake is reported ahead of the missing BAR.
  if (Supports == nullptr && Resources == nullptr) return EFI_INVALID_PARAMETER;
  return kNoSuchBar;
}

EFI_STATUS EFIAPI PciIoDevice::SetBarAttributes(EFI_PCI_IO_PROTOCOL*, UINT64, UINT8, UINT64* Offset,
                                                UINT64* Length) noexcept {
  // Unlike GetBarAttributes, both pointers are required here.
  if (Offset == nullptr || Length == nullptr) return EFI_INVALID_PARAMETER;
  return kNoSuchBar;
}

}  // namespace emulator
