/*
 * Emulates an Ethernet card behind the Simple Network Protocol, bound to one PCI function at a
 * time and published on one child handle. mode_ is both what callers read through the protocol and
 * the state machine: SnpStart and Initialize lead from stopped through started to initialized,
 * Shutdown and SnpStop lead back, and traffic needs the initialized state. Transmit copies a frame
 * into sent_ and queues the caller's buffer in recycled_, from which GetStatus returns it. Nothing
 * is ever received.
 */
#include "emulator/devices/network_card.h"

#include <cstring>

#include "emulator/devices/pci_device_match.h"
#include "uefi/pci.h"
#include "uefi/protocols/pci_io.h"

namespace emulator {
namespace {

constexpr UINT32 kEthernetHeader = 14;
// Payload without the media header: with its 14 bytes, the largest frame Transmit takes is 1514
// bytes.
constexpr UINT32 kMaxPayload = 1500;
// Published as the filter mask; ReceiveFilters refuses a request with a bit outside it.
constexpr UINT32 kFilters = EFI_SIMPLE_NETWORK_RECEIVE_UNICAST | EFI_SIMPLE_NETWORK_RECEIVE_MULTICAST |
                            EFI_SIMPLE_NETWORK_RECEIVE_BROADCAST | EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS |
                            EFI_SIMPLE_NETWORK_RECEIVE_PROMISCUOUS_MULTICAST;

// The lowest bit of the first byte marks a group address: 0x01 and 0x33 have it, 0x02 does not.
// The broadcast address, all 0xFF, counts as multicast here too.
bool IsMulticastMac(const EFI_MAC_ADDRESS& mac) { return (mac.Addr[0] & 0x01) != 0; }

}  // namespace

NetworkCard::NetworkCard(MacAddress mac) : EmulatedDriver("NetworkCard"), mac_(mac) {
  EFI_SIMPLE_NETWORK_PROTOCOL& p = snp_.protocol;
  p.Revision = EFI_SIMPLE_NETWORK_PROTOCOL_REVISION;
  p.Start = SnpStart;
  p.Stop = SnpStop;
  p.Initialize = Initialize;
  p.Reset = Reset;
  p.Shutdown = Shutdown;
  p.ReceiveFilters = ReceiveFilters;
  p.StationAddress = StationAddress;
  p.Statistics = Statistics;
  p.MCastIpToMac = MCastIpToMac;
  p.NvData = NvData;
  p.GetStatus = GetStatus;
  p.Transmit = Transmit;
  p.Receive = Receive;
  // Callers read the mode through this pointer, so ResetMode rewrites mode_ in place.
  p.Mode = &mode_;
  // The protocol functions are static and receive just the protocol pointer; OwnerOf leads from it
  // back to the card.
  snp_.owner = this;
  ResetMode();
}

// Has to come before the members are destroyed, since installed interfaces point at snp_, mode_
// and path_.
NetworkCard::~NetworkCard() { Uninstall(); }

// Runs at construction and again in Start, so a station address or filter set during an earlier
// binding does not carry over. Clearing the whole structure first also zeroes the filter list and
// the unused tail of each address.
void NetworkCard::ResetMode() {
  mode_ = {};
  mode_.State = EfiSimpleNetworkStopped;
  mode_.HwAddressSize = 6;
  mode_.MediaHeaderSize = kEthernetHeader;
  mode_.MaxPacketSize = kMaxPayload;
  mode_.ReceiveFilterMask = kFilters;
  mode_.MaxMCastFilterCount = MAX_MCAST_FILTER_CNT;
  std::memcpy(mode_.CurrentAddress.Addr, mac_.data(), mac_.size());
  std::memcpy(mode_.PermanentAddress.Addr, mac_.data(), mac_.size());
  std::memset(mode_.BroadcastAddress.Addr, 0xFF, 6);
  mode_.IfType = 1;  // Ethernet
  mode_.MacAddressChangeable = true;
  mode_.MultipleTxSupported = true;
  mode_.MediaPresentSupported = true;
  mode_.MediaPresent = true;
}

EFI_STATUS NetworkCard::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // A remaining path passes if it is absent, at its end, or begins with a MAC node. The address in
  // that node is not compared with the card's.
  if (remaining != nullptr && !path_bytes::IsEndNode(remaining) &&
      (remaining->Type != MESSAGING_DEVICE_PATH || remaining->SubType != MSG_MAC_ADDR_DP))
    return EFI_UNSUPPORTED;
  // The card has one protocol, one path and one child, so while it is bound a second controller is
  // refused even if it is an Ethernet function.
  if (controller_ != nullptr) return controller == controller_ ? EFI_ALREADY_STARTED : EFI_UNSUPPORTED;
  VOID* pci_io = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci_io, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  PciClassCode code;
  bool ethernet = ReadPciClassCode(static_cast<EFI_PCI_IO_PROTOCOL*>(pci_io), &code) &&
                  code.base_class == PCI_CLASS_NETWORK && code.sub_class == PCI_CLASS_NETWORK_ETHERNET;
  // The open was just a probe; Start makes the one that lasts.
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, controller);
  return ethernet ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS NetworkCard::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* pci_io = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci_io, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  VOID* parent = nullptr;
  status =
      Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &parent, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  // The event is created only once the parent path is there, so both failures share the cleanup
  // below, and in neither case is there an event to close.
  if (!EFI_ERROR(status))
    status = emulator::BootServices()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForPacketCheck, this,
                                                   &snp_.protocol.WaitForPacket);
  if (EFI_ERROR(status)) {
    CloseDriverOpens(controller);
    return status;
  }
  ResetMode();
  // Cleared here and not in Stop, so sent frames are kept after a disconnect until the card is
  // started again.
  sent_.clear();
  recycled_.clear();
  MAC_ADDR_DEVICE_PATH node{};
  node.Header = {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, {sizeof(MAC_ADDR_DEVICE_PATH), 0}};
  // The path uses mac_, the permanent address, so a later StationAddress call does not change it.
  std::memcpy(node.MacAddress, mac_.data(), mac_.size());
  node.IfType = 1;
  // Kept in a member because the installed device path interface points into it, and Stop must
  // pass the same pointer to uninstall it.
  path_ = path_bytes::AppendNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent), &node.Header);
  EFI_HANDLE child = nullptr;
  status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
      &child, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(path_), &EFI_SIMPLE_NETWORK_PROTOCOL_GUID,
      &snp_.protocol, nullptr);
  if (EFI_ERROR(status)) {
    // The event belongs to this binding and not to the card, so a failed install must close it;
    // the next Start creates another.
    emulator::BootServices()->CloseEvent(snp_.protocol.WaitForPacket);
    snp_.protocol.WaitForPacket = nullptr;
    CloseDriverOpens(controller);
    return status;
  }
  OpenByChild(controller, EFI_PCI_IO_PROTOCOL_GUID, child);
  // Set last, so a Start that fails on the way leaves the card free for another controller.
  controller_ = controller;
  child_ = child;
  return EFI_SUCCESS;
}

EFI_STATUS NetworkCard::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != controller_) return EFI_SUCCESS;
  if (child_count == 0) {
    // The child has to be stopped in an earlier call. Until this call without children succeeds,
    // controller_ stays set and the card counts as bound.
    if (child_ != nullptr) return EFI_DEVICE_ERROR;
    CloseDriverOpens(controller);
    controller_ = nullptr;
    return EFI_SUCCESS;
  }
  // There is at most one child, so looking at the first handle is enough. A handle that is not the
  // child counts as already stopped.
  if (child_ == nullptr || children[0] != child_) return EFI_SUCCESS;
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, child_);
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      child_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(path_), &EFI_SIMPLE_NETWORK_PROTOCOL_GUID,
      &snp_.protocol, nullptr);
  if (EFI_ERROR(status)) {
    // The child lives on with its interfaces, so its use of the PCI protocol is restored, and
    // child_ and the event stay as they were.
    OpenByChild(controller, EFI_PCI_IO_PROTOCOL_GUID, child_);
    return status;
  }
  // Closed only after the uninstall has succeeded; before that, a client could still find the
  // protocol and wait on the event.
  emulator::BootServices()->CloseEvent(snp_.protocol.WaitForPacket);
  snp_.protocol.WaitForPacket = nullptr;
  child_ = nullptr;
  return EFI_SUCCESS;
}

// Tells two cases apart for the callers: a stopped card gives EFI_NOT_STARTED, one that is started
// but not initialized gives EFI_DEVICE_ERROR.
EFI_STATUS NetworkCard::RequireInitialized() const {
  if (mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (mode_.State != EfiSimpleNetworkInitialized) return EFI_DEVICE_ERROR;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::SnpStart(EFI_SIMPLE_NETWORK_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  if (card->mode_.State != EfiSimpleNetworkStopped) return EFI_ALREADY_STARTED;
  card->mode_.State = EfiSimpleNetworkStarted;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::SnpStop(EFI_SIMPLE_NETWORK_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  if (card->mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (card->mode_.State == EfiSimpleNetworkInitialized) return EFI_DEVICE_ERROR;  // Shutdown comes first
  card->mode_.State = EfiSimpleNetworkStopped;
  return EFI_SUCCESS;
}

// The extra buffer sizes asked for are ignored. Filters begin empty, so a caller must enable them
// again after each Initialize, while a changed station address survives Shutdown and Initialize.
EFI_STATUS EFIAPI NetworkCard::Initialize(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINTN, UINTN) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  if (card->mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  if (card->mode_.State == EfiSimpleNetworkInitialized) return EFI_ALREADY_STARTED;
  card->mode_.State = EfiSimpleNetworkInitialized;
  card->mode_.ReceiveFilterSetting = 0;
  card->mode_.MCastFilterCount = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Reset(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  EFI_STATUS status = card->RequireInitialized();
  if (EFI_ERROR(status)) return status;
  // Buffers not yet collected are forgotten and GetStatus will no longer return them. Filters,
  // station address and sent_ stay as they are.
  card->recycled_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Shutdown(EFI_SIMPLE_NETWORK_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  EFI_STATUS status = card->RequireInitialized();
  if (EFI_ERROR(status)) return status;
  // Goes back to started, not stopped, so Initialize may follow directly and SnpStop becomes
  // possible.
  card->mode_.State = EfiSimpleNetworkStarted;
  card->recycled_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::ReceiveFilters(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINT32 enable,
                                              UINT32 disable, BOOLEAN reset_mcast, UINTN mcast_count,
                                              EFI_MAC_ADDRESS* mcast) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  EFI_STATUS status = card->RequireInitialized();
  if (EFI_ERROR(status)) return status;
  if (((enable | disable) & ~card->mode_.ReceiveFilterMask) != 0) return EFI_INVALID_PARAMETER;
  // With reset_mcast the list is not used, so it is not checked either. These checks come before
  // the first change to the mode, so a refused call leaves the filters untouched.
  if (!reset_mcast && mcast_count != 0) {
    // The count limit keeps the copy below inside the MCastFilter array.
    if (mcast_count > card->mode_.MaxMCastFilterCount || mcast == nullptr) return EFI_INVALID_PARAMETER;
    for (UINTN i = 0; i < mcast_count; ++i)
      if (!IsMulticastMac(mcast[i])) return EFI_INVALID_PARAMETER;
  }
  EFI_SIMPLE_NETWORK_MODE& mode = card->mode_;
  // Disable wins over enable: setting 0x01 with enable 0x06 and disable 0x02 gives 0x07 and then
  // 0x05.
  mode.ReceiveFilterSetting = (mode.ReceiveFilterSetting | enable) & ~disable;
  if (reset_mcast) {
    mode.MCastFilterCount = 0;
  } else if (mcast_count != 0) {
    // A new list replaces the old one and is not added to it. A count of zero without reset_mcast
    // keeps the old list.
    std::memcpy(mode.MCastFilter, mcast, mcast_count * sizeof(EFI_MAC_ADDRESS));
    mode.MCastFilterCount = static_cast<UINT32>(mcast_count);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::StationAddress(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN reset,
                                              EFI_MAC_ADDRESS* address) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  EFI_STATUS status = card->RequireInitialized();
  if (EFI_ERROR(status)) return status;
  // A reset ignores the address argument, which may then be null.
  if (reset) {
    card->mode_.CurrentAddress = card->mode_.PermanentAddress;
    return EFI_SUCCESS;
  }
  if (address == nullptr || IsMulticastMac(*address)) return EFI_INVALID_PARAMETER;
  // Six bytes are copied, so the rest of the larger address field is cleared first.
  card->mode_.CurrentAddress = {};
  std::memcpy(card->mode_.CurrentAddress.Addr, address->Addr, 6);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Statistics(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN, UINTN*,
                                          EFI_NETWORK_STATISTICS*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = OwnerOf<NetworkCard>(This)->RequireInitialized();
  // The state error takes precedence: only an initialized card answers that statistics are
  // unsupported.
  return EFI_ERROR(status) ? status : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI NetworkCard::MCastIpToMac(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN ipv6,
                                            EFI_IP_ADDRESS* ip, EFI_MAC_ADDRESS* mac) noexcept {
  if (This == nullptr || ip == nullptr || mac == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  // The mapping is plain arithmetic, so a started card is enough and it need not be initialized.
  if (card->mode_.State == EfiSimpleNetworkStopped) return EFI_NOT_STARTED;
  *mac = {};
  if (ipv6) {
    // 33-33 and the last four bytes of an FF00::/8 address.
    if (ip->v6.Addr[0] != 0xFF) return EFI_INVALID_PARAMETER;
    mac->Addr[0] = mac->Addr[1] = 0x33;
    // An address ending in 00 00 00 01 becomes 33-33-00-00-00-01.
    std::memcpy(&mac->Addr[2], &ip->v6.Addr[12], 4);
  } else {
    // 01-00-5E and the low 23 bits of a 224.0.0.0/4 address.
    if ((ip->v4.Addr[0] & 0xF0) != 0xE0) return EFI_INVALID_PARAMETER;
    mac->Addr[0] = 0x01;
    mac->Addr[1] = 0x00;
    mac->Addr[2] = 0x5E;
    // The top bit is lost: a second byte of 129 (0x81) becomes 0x01, so groups that differ only in
    // that bit share one MAC address.
    mac->Addr[3] = ip->v4.Addr[1] & 0x7F;
    mac->Addr[4] = ip->v4.Addr[2];
    mac->Addr[5] = ip->v4.Addr[3];
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::NvData(EFI_SIMPLE_NETWORK_PROTOCOL* This, BOOLEAN, UINTN, UINTN,
                                      VOID*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = OwnerOf<NetworkCard>(This)->RequireInitialized();
  return EFI_ERROR(status) ? status : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI NetworkCard::GetStatus(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINT32* interrupts,
                                         VOID** tx_buffer) noexcept {
  if (This == nullptr || (interrupts == nullptr && tx_buffer == nullptr)) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  EFI_STATUS status = card->RequireInitialized();
  if (EFI_ERROR(status)) return status;
  // Worked out before a buffer is taken off the queue, so the call that returns the last buffer
  // still reports the transmit interrupt. Reading the interrupts alone does not clear them.
  if (interrupts != nullptr)
    *interrupts = card->recycled_.empty() ? 0 : EFI_SIMPLE_NETWORK_TRANSMIT_INTERRUPT;
  if (tx_buffer != nullptr) {
    *tx_buffer = nullptr;
    // Each call returns one buffer, oldest first, so a caller repeats it until the result is null.
    if (!card->recycled_.empty()) {
      *tx_buffer = card->recycled_.front();
      card->recycled_.pop_front();
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Transmit(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINTN header_size,
                                        UINTN buffer_size, VOID* buffer, EFI_MAC_ADDRESS* source,
                                        EFI_MAC_ADDRESS* destination, UINT16* protocol) noexcept {
  if (This == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  NetworkCard* card = OwnerOf<NetworkCard>(This);
  EFI_STATUS status = card->RequireInitialized();
  if (EFI_ERROR(status)) return status;
  const EFI_SIMPLE_NETWORK_MODE& mode = card->mode_;
  // The size includes the media header, even when the driver is to fill it in, so valid frames
  // have 14 to 1514 bytes.
  if (buffer_size < mode.MediaHeaderSize) return EFI_BUFFER_TOO_SMALL;
  if (buffer_size > mode.MediaHeaderSize + mode.MaxPacketSize) return EFI_INVALID_PARAMETER;
  auto* bytes = static_cast<UINT8*>(buffer);
  // A header size of zero means the caller has already built the header; the address and protocol
  // arguments are then ignored.
  if (header_size != 0) {
    // The driver fills in the media header: destination, source, then the protocol in network order.
    if (header_size != mode.MediaHeaderSize || destination == nullptr || protocol == nullptr)
      return EFI_INVALID_PARAMETER;
    std::memcpy(bytes, destination->Addr, 6);
    std::memcpy(bytes + 6, (source != nullptr ? source : &mode.CurrentAddress)->Addr, 6);
    // High byte first: protocol 0x0800 is stored as 08 00.
    bytes[12] = static_cast<UINT8>(*protocol >> 8);
    bytes[13] = static_cast<UINT8>(*protocol & 0xFF);
  }
  // The frame is copied at once, after the header was written into the caller's buffer. The buffer
  // is therefore done with immediately, but the caller learns this only from GetStatus.
  card->sent_.emplace_back(bytes, bytes + buffer_size);
  card->recycled_.push_back(buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI NetworkCard::Receive(EFI_SIMPLE_NETWORK_PROTOCOL* This, UINTN*, UINTN* buffer_size,
                                       VOID* buffer, EFI_MAC_ADDRESS*, EFI_MAC_ADDRESS*, UINT16*) noexcept {
  if (This == nullptr || buffer_size == nullptr || buffer == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = OwnerOf<NetworkCard>(This)->RequireInitialized();
  // With valid arguments and an initialized card the answer is that no packet is waiting, and the
  // caller's size and buffer are left unchanged.
  return EFI_ERROR(status) ? status : EFI_NOT_READY;
}

// Nothing arrives on the emulated wire, so the event is never signalled.
VOID EFIAPI NetworkCard::WaitForPacketCheck(EFI_EVENT, VOID*) noexcept {}

}  // namespace emulator
