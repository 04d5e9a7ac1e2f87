/*
 * Answers PCI root bridge protocol calls from the emulated board and the platform's own memory.
 * The constructor fills the protocol table, device path and bus range, then installs them on a
 * handle, after which callers enter through the static members. Configuration accesses end in
 * ConfigAccess, which works on a board function's registers; memory accesses end in MemAccess,
 * which works directly on live platform allocations. PollMem, PollIo and CopyMem loop over
 * one-element accesses. Within the accepted ranges an address nobody decodes is no error: reads
 * give all ones and writes vanish.
 */
#include "emulator/devices/pci_root_bridge.h"

#include <cstring>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"
#include "emulator/devices/pci_width.h"

namespace emulator {
namespace {

// PNP0A03 in compressed EISA form, the ACPI ID of a PCI host bridge; with UID 0 it makes the
// device path read PciRoot(0x0).
constexpr UINT32 kPciRootBridgeHid = EisaPnpId(0x0A03);

// `This` has to be the protocol embedded in io_: the bridge is found through the owner pointer the
// constructor stores beside it.
PciRootBridge* Bridge(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This) { return OwnerOf<PciRootBridge>(This); }

// True when [address, address + size) lies inside one live allocation of
// the platform: the only system memory a bus master could reach.
bool IsSystemMemory(UINT64 address, UINT64 size) {
  return Platform::Current().Memory().AllocationHolding(address, size).has_value();
}

// Bytes covered by `count` elements, or false when that overflows or passes `limit`.
bool SpanFits(UINT64 start, const PciAccessWidth& width, UINTN count, UINT64 limit) {
  // Zero elements touch nothing, so start may equal the limit: offset 0x1000 with count 0 is
  // accepted in configuration space.
  if (count == 0) return start <= limit;
  // When the address stands still, all elements hit the same place and the span is one element
  // whatever the count.
  UINT64 last = width.address_advances ? (count - 1) : 0;
  // Dividing the limit, rather than multiplying first, keeps last * width.size from wrapping for a
  // huge count.
  if (last > (limit / width.size)) return false;
  UINT64 end_offset = last * width.size + width.size;
  // Compares with the room left after start, because start + end_offset could wrap. With limit
  // 0x1000 and 4-byte elements at 0xFFC, count 1 needs 4 of the 4 bytes left and fits; count 2
  // needs 8 and is refused.
  return start <= limit && end_offset <= limit - start;
}

}  // namespace

PciRootBridge::PciRootBridge(BoardHardware& board) : board_(board) {
  io_.owner = this;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL& p = io_.protocol;
  p.PollMem = PollMem;
  p.PollIo = PollIo;
  p.Mem = {MemRead, MemWrite};
  p.Io = {IoRead, IoWrite};
  p.Pci = {PciRead, PciWrite};
  p.CopyMem = CopyMem;
  p.Map = Map;
  p.Unmap = Unmap;
  p.AllocateBuffer = AllocateBuffer;
  p.FreeBuffer = FreeBuffer;
  p.Flush = Flush;
  p.GetAttributes = GetAttributes;
  p.SetAttributes = SetAttributes;
  p.Configuration = Configuration;
  p.SegmentNumber = 0;

  ACPI_HID_DEVICE_PATH node{};
  node.HID = kPciRootBridgeHid;
  node.UID = 0;
  // The node header is built from the type and subtype, so the payload starts at HID and its size
  // leaves the header out.
  auto acpi = path_bytes::Node(ACPI_DEVICE_PATH, ACPI_DP, &node.HID, sizeof(node) - sizeof(node.Header));
  path_ = path_bytes::AppendNode(nullptr, path_bytes::View(acpi));

  // Bus numbers 0-255, then the end tag.
  EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR buses{};
  buses.Desc = ACPI_ADDRESS_SPACE_DESCRIPTOR;
  // The length field counts what follows the one-byte tag and the two-byte length itself, hence
  // the 3.
  buses.Len = sizeof(buses) - 3;
  buses.ResType = ACPI_ADDRESS_SPACE_TYPE_BUS;
  buses.AddrRangeMin = 0;
  buses.AddrRangeMax = 0xFF;
  buses.AddrLen = 0x100;
  EFI_ACPI_END_TAG_DESCRIPTOR end{ACPI_END_TAG_DESCRIPTOR, 0};
  resources_.resize(sizeof(buses) + sizeof(end));
  std::memcpy(resources_.data(), &buses, sizeof(buses));
  std::memcpy(resources_.data() + sizeof(buses), &end, sizeof(end));

  // Installed last, since the interfaces can be called from here on. The handle refers to path_'s
  // buffer and io_ in place, so path_ must not be reallocated nor the bridge moved while they are
  // installed.
  handle_.Install({{&EFI_DEVICE_PATH_PROTOCOL_GUID, path_.data()},
                   {&EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_GUID, &io_.protocol}});
}

EFI_STATUS PciRootBridge::ConfigAccess(bool write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width,
                                       UINT64 address, UINTN count, VOID* buffer) {
  PciAccessWidth w{};
  if (buffer == nullptr || !DecodePciWidth(width, &w)) return EFI_INVALID_PARAMETER;
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_PCI_ADDRESS a{};
  // The address packs register, function, device and bus into its low four bytes, and the extended
  // register into the high four. 0x001F0210 is bus 0, device 0x1F, function 2, register 0x10.
  std::memcpy(&a, &address, sizeof(a));
  // The 8-bit Register reaches no further than 0xFF, so a nonzero ExtendedRegister replaces it;
  // when both are zero the offset is 0.
  UINT64 reg = a.ExtendedRegister != 0 ? a.ExtendedRegister : a.Register;
  if (a.Device > PCI_MAX_DEVICE || a.Function > PCI_MAX_FUNC) return EFI_INVALID_PARAMETER;
  // Elements must be naturally aligned and the whole run must end within the 4 KiB space: a 4-byte
  // access at offset 2 is refused before anything is transferred.
  if (reg % w.size != 0 || !SpanFits(reg, w, count, PCI_EXPRESS_CONFIG_SPACE_SIZE))
    return EFI_INVALID_PARAMETER;

  PciFunction* function = board_.FindPciFunction({a.Bus, a.Device, a.Function});
  auto* bytes = static_cast<UINT8*>(buffer);
  for (UINTN i = 0; i < count; ++i) {
    // The two offsets advance independently: a fixed address streams the buffer through one
    // register, and a fixed buffer repeats one element over a range of registers.
    UINT64 offset = reg + (w.address_advances ? i * w.size : 0);
    UINT8* element = bytes + (w.buffer_advances ? i * w.size : 0);
    for (UINTN b = 0; b < w.size; ++b) {
      if (write) {
        // Going byte by byte lets Write8 drop the read-only bytes of an element and still change
        // the writable ones beside them.
        if (function != nullptr) function->Config().Write8(offset + b, element[b]);
      } else {
        // An absent function thus reads vendor ID 0xFFFF, which is how bus enumeration recognises
        // an empty slot.
        element[b] = function != nullptr ? function->Config().Read8(offset + b) : 0xFF;
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PciRootBridge::MemAccess(bool write, EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width, UINT64 address,
                                    UINTN count, VOID* buffer) {
  PciAccessWidth w{};
  if (buffer == nullptr || !DecodePciWidth(width, &w)) return EFI_INVALID_PARAMETER;
  if (!SpanFits(address, w, count, ~UINT64{0})) return EFI_INVALID_PARAMETER;
  // Leaves before the allocation lookup, which would otherwise be asked about an empty range.
  if (count == 0) return EFI_SUCCESS;
  UINT64 span = w.address_advances ? count * w.size : w.size;
  auto* bytes = static_cast<UINT8*>(buffer);
  // Bus addresses are used as host pointers below, so a range must lie wholly in one live
  // allocation before it is dereferenced. A range that is partly outside is treated as entirely
  // undecoded.
  if (!IsSystemMemory(address, span)) {
    // Nothing decodes the range: the read completes with all ones, the write is lost.
    if (!write) std::memset(bytes, 0xFF, w.buffer_advances ? count * w.size : w.size);
    return EFI_SUCCESS;
  }
  for (UINTN i = 0; i < count; ++i) {
    auto* target = reinterpret_cast<UINT8*>(address + (w.address_advances ? i * w.size : 0));
    UINT8* element = bytes + (w.buffer_advances ? i * w.size : 0);
    // Copied with memcpy because, unlike in configuration space, the address is not required to be
    // aligned to the width.
    if (write)
      std::memcpy(target, element, w.size);
    else
      std::memcpy(element, target, w.size);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::PciRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                         UINTN Count, VOID* Buffer) noexcept {
  return Bridge(This)->ConfigAccess(false, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::PciWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                          EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                          UINTN Count, VOID* Buffer) noexcept {
  return Bridge(This)->ConfigAccess(true, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::MemRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                         UINTN Count, VOID* Buffer) noexcept {
  return Bridge(This)->MemAccess(false, Width, Address, Count, Buffer);
}

EFI_STATUS EFIAPI PciRootBridge::MemWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                          EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                          UINTN Count, VOID* Buffer) noexcept {
  return Bridge(This)->MemAccess(true, Width, Address, Count, Buffer);
}

// No device answers in I/O space: reads float high, writes go nowhere.
EFI_STATUS EFIAPI PciRootBridge::IoRead(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*,
                                        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                        UINTN Count, VOID* Buffer) noexcept {
  PciAccessWidth w{};
  // I/O space is 64 KiB: a 4-byte read at 0xFFFC ends exactly at the limit, while one at 0xFFFE is
  // refused.
  if (Buffer == nullptr || !DecodePciWidth(Width, &w) || !SpanFits(Address, w, Count, 0x10000))
    return EFI_INVALID_PARAMETER;
  std::memset(Buffer, 0xFF, w.buffer_advances ? Count * w.size : w.size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::IoWrite(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                         UINTN Count, VOID* Buffer) noexcept {
  PciAccessWidth w{};
  // Arguments are checked as for IoRead, so a bad call fails even though a good one has no effect.
  if (Buffer == nullptr || !DecodePciWidth(Width, &w) || !SpanFits(Address, w, Count, 0x10000))
    return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

namespace {

// Reads one element with `read` until (value & Mask) == Value or Delay (in
// 100 ns units) has passed on the virtual clock.
template <typename Read>
EFI_STATUS Poll(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH width, UINT64 mask, UINT64 value, UINT64 delay,
                UINT64* result, Read read) {
  PciAccessWidth w{};
  // Widths above Uint64 are the FIFO and fill forms, which make no sense for a single polled
  // element.
  if (result == nullptr || !DecodePciWidth(width, &w) || width > EfiPciWidthUint64)
    return EFI_INVALID_PARAMETER;
  UINT64 deadline = Platform::Current().Clock().Now() + delay;
  for (;;) {
    *result = 0;
    // The result is cleared before the read because a narrow read fills just its low bytes, and
    // the comparison below uses all 64 bits.
    EFI_STATUS status = read(result);
    if (EFI_ERROR(status)) return status;
    // A value with bits outside the mask can't match, so such a poll runs until its deadline.
    if ((*result & mask) == value) return EFI_SUCCESS;
    // Tested after the read, so even a delay of 0 reads once, and on a timeout the last value read
    // stays in *result.
    if (Platform::Current().Clock().Now() >= deadline) return EFI_TIMEOUT;
    // Stall counts in microseconds: 10 of them are 100 units of the delay.
    BootServices()->Stall(10);
  }
}

}  // namespace

EFI_STATUS EFIAPI PciRootBridge::PollMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                         UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64* Result) noexcept {
  return Poll(Width, Mask, Value, Delay, Result,
              [&](UINT64* out) { return Bridge(This)->MemAccess(false, Width, Address, 1, out); });
}

EFI_STATUS EFIAPI PciRootBridge::PollIo(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                        EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 Address,
                                        UINT64 Mask, UINT64 Value, UINT64 Delay, UINT64* Result) noexcept {
  // I/O reads give all ones, so an 8-bit poll with mask 1 succeeds at once for value 1 and times
  // out for value 0.
  return Poll(Width, Mask, Value, Delay, Result,
              [&](UINT64* out) { return IoRead(This, Width, Address, 1, out); });
}

EFI_STATUS EFIAPI PciRootBridge::CopyMem(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                         EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_WIDTH Width, UINT64 DestAddress,
                                         UINT64 SrcAddress, UINTN Count) noexcept {
  PciAccessWidth w{};
  if (!DecodePciWidth(Width, &w) || Width > EfiPciWidthUint64) return EFI_INVALID_PARAMETER;
  // Element by element in the direction that keeps overlapping ranges intact.
  bool backwards = DestAddress > SrcAddress;
  // With 4-byte elements, source 0x1000, destination 0x1004 and count 3, index 2 goes first:
  // 0x1008 is copied to 0x100C before index 1 overwrites 0x1008. A failure returns at once and
  // leaves the elements already copied in place.
  for (UINTN n = 0; n < Count; ++n) {
    UINTN i = backwards ? Count - 1 - n : n;
    UINT64 element = 0;
    EFI_STATUS status = Bridge(This)->MemAccess(false, Width, SrcAddress + i * w.size, 1, &element);
    if (!EFI_ERROR(status))
      status = Bridge(This)->MemAccess(true, Width, DestAddress + i * w.size, 1, &element);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::Map(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                     EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL_OPERATION Operation, VOID* HostAddress,
                                     UINTN* NumberOfBytes, EFI_PHYSICAL_ADDRESS* DeviceAddress,
                                     VOID** Mapping) noexcept {
  if (Operation >= EfiPciOperationMaximum || HostAddress == nullptr || NumberOfBytes == nullptr ||
      DeviceAddress == nullptr || Mapping == nullptr)
    return EFI_INVALID_PARAMETER;
  PciRootBridge* bridge = Bridge(This);
  *DeviceAddress = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress);
  // Device and host addresses are the same, so no bounce buffer is needed and *NumberOfBytes stays
  // as requested. The mapping is a number, not a pointer to anything, and must not be
  // dereferenced.
  UINTN token = bridge->next_mapping_++;
  bridge->mappings_.insert(token);
  *Mapping = reinterpret_cast<VOID*>(token);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::Unmap(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, VOID* Mapping) noexcept {
  // Erasing the token makes a second Unmap of the same mapping fail, like one of a token that was
  // not handed out.
  if (Bridge(This)->mappings_.erase(reinterpret_cast<UINTN>(Mapping)) == 0) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::AllocateBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, EFI_ALLOCATE_TYPE Type,
                                                EFI_MEMORY_TYPE MemoryType, UINTN Pages, VOID** HostAddress,
                                                UINT64 Attributes) noexcept {
  if (HostAddress == nullptr) return EFI_INVALID_PARAMETER;
  // Type serves for this check alone; the attributes choose the real allocation type below, and
  // the incoming *HostAddress is not read.
  if (Type == AllocateAddress) return EFI_INVALID_PARAMETER;
  if (MemoryType != EfiBootServicesData && MemoryType != EfiRuntimeServicesData) return EFI_INVALID_PARAMETER;
  if ((Attributes & ~EFI_PCI_ATTRIBUTE_VALID_FOR_ALLOCATE_BUFFER) != 0) return EFI_UNSUPPORTED;
  // A bus master without dual-address cycles reaches only the low 4 GiB.
  EFI_PHYSICAL_ADDRESS memory = 0xFFFFFFFF;
  EFI_ALLOCATE_TYPE kind =
      (Attributes & EFI_PCI_ATTRIBUTE_DUAL_ADDRESS_CYCLE) != 0 ? AllocateAnyPages : AllocateMaxAddress;
  // `memory` goes in as the highest allowed address for AllocateMaxAddress, is ignored for
  // AllocateAnyPages, and comes back as the address allocated.
  EFI_STATUS status = BootServices()->AllocatePages(kind, MemoryType, Pages, &memory);
  if (EFI_ERROR(status)) return status;
  *HostAddress = reinterpret_cast<VOID*>(memory);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::FreeBuffer(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*, UINTN Pages,
                                            VOID* HostAddress) noexcept {
  return BootServices()->FreePages(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(HostAddress), Pages);
}

// MemAccess writes straight to memory, so no posted writes are waiting to be flushed.
EFI_STATUS EFIAPI PciRootBridge::Flush(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL*) noexcept { return EFI_SUCCESS; }

EFI_STATUS EFIAPI PciRootBridge::GetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINT64* Supports,
                                               UINT64* Attributes) noexcept {
  // Either pointer may be null, but a call that asks for neither value is an error.
  if (Supports == nullptr && Attributes == nullptr) return EFI_INVALID_PARAMETER;
  if (Supports != nullptr) *Supports = kSupportedAttributes;
  if (Attributes != nullptr) *Attributes = Bridge(This)->attributes_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::SetAttributes(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This, UINT64 Attributes,
                                               UINT64*, UINT64*) noexcept {
  // One unsupported bit refuses the whole request and leaves the old attributes. Otherwise the new
  // set replaces the old one rather than being added to it; the two resource pointers are ignored.
  if ((Attributes & ~kSupportedAttributes) != 0) return EFI_UNSUPPORTED;
  Bridge(This)->attributes_ = Attributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PciRootBridge::Configuration(EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* This,
                                               VOID** Resources) noexcept {
  // The caller gets a pointer into the bridge's own buffer, which it must not free and which lasts
  // no longer than the bridge.
  if (Resources == nullptr) return EFI_INVALID_PARAMETER;
  *Resources = Bridge(This)->resources_.data();
  return EFI_SUCCESS;
}

}  // namespace emulator
