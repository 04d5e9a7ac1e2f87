/*
 * Plays a scripted PxeAnswer through two firmware protocols that share one mode_ structure. Static
 * entry points find their object through the protocol record's owner, then check that the base
 * code is started; LoadFile starts it itself when needed. StartBaseCode resets the mode, RunDhcp
 * waits out the discovery time and fills in a reply and the addresses, and LoadFile or Mtftp then
 * copies the image out. The started flag and the acknowledgement flag in mode_ decide which of
 * these steps a later call repeats.
 */
#include "emulator/devices/pxe_instance.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "emulator/core/boot_log.h"
#include "emulator/core/path_bytes.h"

namespace emulator {
namespace {

constexpr UINT8 kDefaultTtl = 16;
constexpr UINTN kMaxFileName = 128;  // the size of the BOOTP boot-file field
constexpr UINT8 kDhcpv6Reply = 7;

// Names the two failures a scenario is expected to script. Other codes are logged as a number
// without the error bit, so EFI_DEVICE_ERROR reads "status 7".
std::string StatusName(EFI_STATUS status) {
  switch (status) {
    case EFI_TIMEOUT:
      return "EFI_TIMEOUT";
    case EFI_NOT_FOUND:
      return "EFI_NOT_FOUND";
    default:
      return "status " + std::to_string(status & ~EFI_ERROR_BIT);
  }
}

}  // namespace

// The answer is held by reference and read again at each call, so changes to the script take
// effect at once; it and the card's protocol must outlive this object. The tables hold pointers
// into the object itself (Mode and the owners), which is why it can't be copied or moved.
PxeInstance::PxeInstance(const PxeAnswer& answer, bool ipv6, EFI_SIMPLE_NETWORK_PROTOCOL* snp)
    : answer_(answer), ipv6_(ipv6), snp_(snp) {
  EFI_PXE_BASE_CODE_PROTOCOL& p = pxe_.protocol;
  p.Revision = EFI_PXE_BASE_CODE_PROTOCOL_REVISION;
  p.Start = Start;
  p.Stop = Stop;
  p.Dhcp = Dhcp;
  p.Discover = Discover;
  p.Mtftp = Mtftp;
  p.UdpWrite = UdpWrite;
  p.UdpRead = UdpRead;
  p.SetIpFilter = SetIpFilter;
  p.Arp = Arp;
  p.SetParameters = SetParameters;
  p.SetStationIp = SetStationIp;
  p.SetPackets = SetPackets;
  p.Mode = &mode_;
  pxe_.owner = this;
  load_file_.protocol.LoadFile = LoadFileThunk;
  load_file_.owner = this;
  mode_.Ipv6Supported = ipv6;
  mode_.Ipv6Available = ipv6;
}

// Shared by the protocol's Start and by LoadFile. The mode is left untouched on each failing path,
// so a failed start can simply be tried again.
EFI_STATUS PxeInstance::StartBaseCode(bool use_ipv6) {
  if (mode_.Started) return EFI_ALREADY_STARTED;
  if (use_ipv6 != ipv6_) return EFI_UNSUPPORTED;  // each instance speaks one family
  // The base code brings the interface up; one that is already up is fine.
  EFI_STATUS status = snp_->Start(snp_);
  // The agents on the card and its children share one network interface, so another of them may
  // have started it already.
  if (EFI_ERROR(status) && status != EFI_ALREADY_STARTED) return EFI_DEVICE_ERROR;
  // The two zeros ask for no receive or transmit buffer space beyond the card's default.
  status = snp_->Initialize(snp_, 0, 0);
  if (EFI_ERROR(status) && status != EFI_ALREADY_STARTED) return EFI_DEVICE_ERROR;
  // Wipes packets, addresses and flags from an earlier session. It has to come before the
  // assignments below, and it also clears DhcpAckReceived, so the next LoadFile runs DHCP.
  mode_ = {};
  mode_.Started = true;
  mode_.Ipv6Supported = ipv6_;
  mode_.Ipv6Available = ipv6_;
  mode_.UsingIpv6 = use_ipv6;
  mode_.AutoArp = true;
  mode_.TTL = kDefaultTtl;
  return EFI_SUCCESS;
}

// Dhcp and LoadFile pass the mode's acknowledgement as target, Discover passes its boot server
// reply. On failure neither the reply nor its flag is touched, so a reply from an earlier success
// stays in place.
EFI_STATUS PxeInstance::RunDhcp(EFI_PXE_BASE_CODE_PACKET* reply, BOOLEAN* received) {
  // Stall takes microseconds: a discovery time of four seconds becomes 4,000,000. The wait comes
  // first, so an unanswered attempt costs as much virtual time as the script says.
  emulator::BootServices()->Stall(answer_.discovery_time / kTicksPerMicrosecond);
  mode_.DhcpDiscoverValid = true;
  if (!answer_.served) {
    AppendBootLog("pxe", std::string(Family()) + ": no answer, " + StatusName(answer_.failure));
    return answer_.failure;
  }
  *reply = {};
  if (ipv6_) {
    reply->Dhcpv6.MessageType = kDhcpv6Reply;
  } else {
    EFI_PXE_BASE_CODE_DHCPV4_PACKET& p = reply->Dhcpv4;
    p.BootpOpcode = 2;  // BOOTREPLY
    // Hardware type 1 is Ethernet, whose addresses are six bytes long; the card's current address
    // is copied below with that length.
    p.BootpHwType = 1;
    p.BootpHwAddrLen = 6;
    std::memcpy(p.BootpYiAddr, answer_.station.data(), 4);
    std::memcpy(p.BootpSiAddr, answer_.server.data(), 4);
    std::memcpy(p.BootpHwAddr, snp_->Mode->CurrentAddress.Addr, 6);
    // At most 127 bytes are copied into the zeroed packet, so the name stays zero-terminated: of a
    // 200-character name the first 127 characters arrive.
    std::memcpy(p.BootpBootFile, answer_.boot_file.data(),
                std::min(answer_.boot_file.size(), kMaxFileName - 1));
    p.DhcpMagik = 0x63538263;  // 99.130.83.99 as it lies in memory
  }
  *received = true;
  // Sixteen bytes are copied for either family; for an IPv4 answer made by Serve the last twelve
  // are zero.
  std::memcpy(mode_.StationIp.Addr, answer_.station.data(), 16);
  std::memcpy(mode_.SubnetMask.Addr, answer_.subnet.data(), 16);
  AppendBootLog("pxe", std::string(Family()) + ": offered " + answer_.boot_file);
  return EFI_SUCCESS;
}

// Usually called twice, first to learn the size and then with a buffer. State kept in mode_
// between the calls means the second one goes straight to the copy.
EFI_STATUS EFIAPI PxeInstance::LoadFileThunk(EFI_LOAD_FILE_PROTOCOL* This,
                                             EFI_DEVICE_PATH_PROTOCOL* file_path, BOOLEAN boot_policy,
                                             UINTN* buffer_size, VOID* buffer) noexcept {
  if (This == nullptr || file_path == nullptr || buffer_size == nullptr) return EFI_INVALID_PARAMETER;
  // The boot file is the device's own: nothing may follow the device's path.
  if (!path_bytes::IsEndNode(file_path)) return EFI_INVALID_PARAMETER;
  if (!boot_policy) return EFI_UNSUPPORTED;  // a network boot is a boot-policy load
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  // The base code stays started afterwards, whether the load succeeds or not, until the protocol's
  // Stop is called.
  if (!self->mode_.Started) {
    EFI_STATUS status = self->StartBaseCode(self->ipv6_);
    if (EFI_ERROR(status)) return status;
  }
  // An acknowledgement already received is reused, so the discovery time is paid once for the size
  // query and the load together. After a failure the flag is still false and the next attempt
  // waits again.
  if (!self->mode_.DhcpAckReceived) {
    EFI_STATUS status = self->RunDhcp(&self->mode_.DhcpAck, &self->mode_.DhcpAckReceived);
    if (EFI_ERROR(status)) return status;
  }
  UINTN size = self->answer_.image.size();
  // With a 1000-byte image and a 512-byte buffer, the caller gets 1000 back in buffer_size and
  // nothing is copied.
  if (buffer == nullptr || *buffer_size < size) {
    *buffer_size = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, self->answer_.image.data(), size);
  *buffer_size = size;
  AppendBootLog("pxe", std::string(self->Family()) + ": loaded " + self->answer_.boot_file + ", " +
                           std::to_string(size) + " bytes");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PxeInstance::Start(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN use_ipv6) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<PxeInstance>(This)->StartBaseCode(use_ipv6);
}

// Forgets all session state but the family flags, so a LoadFile after it starts again with a full
// discovery. The network interface is left running, as other agents may be using it.
EFI_STATUS EFIAPI PxeInstance::Stop(EFI_PXE_BASE_CODE_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  self->mode_ = {};
  self->mode_.Ipv6Supported = self->ipv6_;
  self->mode_.Ipv6Available = self->ipv6_;
  return EFI_SUCCESS;
}

// Runs a full exchange at each call, even when an acknowledgement is already there, unlike
// LoadFile. The sort flag has no effect because there is at most one offer.
EFI_STATUS EFIAPI PxeInstance::Dhcp(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  return self->RunDhcp(&self->mode_.DhcpAck, &self->mode_.DhcpAckReceived);
}

// The layer pointer must be given but is neither read nor written, and the type, the security flag
// and the discover info are ignored.
EFI_STATUS EFIAPI PxeInstance::Discover(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16, UINT16* layer, BOOLEAN,
                                        EFI_PXE_BASE_CODE_DISCOVER_INFO*) noexcept {
  if (This == nullptr || layer == nullptr) return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  // The scripted server is the boot server of every type.
  self->mode_.PxeDiscoverValid = true;
  // The answer goes to PxeReply, so the DHCP acknowledgement is kept, but RunDhcp also sets the
  // station address and subnet mask again.
  return self->RunDhcp(&self->mode_.PxeReply, &self->mode_.PxeReplyReceived);
}

// Serves the scripted image by name, independent of any DHCP exchange: the base code must be
// started, but no acknowledgement is needed. The overwrite flag, block size and multicast info are
// ignored.
EFI_STATUS EFIAPI PxeInstance::Mtftp(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                     EFI_PXE_BASE_CODE_TFTP_OPCODE operation, VOID* buffer, BOOLEAN,
                                     UINT64* buffer_size, UINTN*, EFI_IP_ADDRESS* server_ip, UINT8* filename,
                                     EFI_PXE_BASE_CODE_MTFTP_INFO*, BOOLEAN dont_use_buffer) noexcept {
  if (This == nullptr || buffer_size == nullptr || server_ip == nullptr || filename == nullptr)
    return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  // Multicast, directory and write operations end here, before any virtual time passes.
  if (operation != EFI_PXE_BASE_CODE_TFTP_GET_FILE_SIZE && operation != EFI_PXE_BASE_CODE_TFTP_READ_FILE)
    return EFI_UNSUPPORTED;
  const PxeAnswer& answer = self->answer_;
  // A silent network is a timeout for TFTP even when the script's failure status is EFI_NOT_FOUND;
  // that status applies to DHCP and Discover.
  if (!answer.served) {
    emulator::BootServices()->Stall(answer.discovery_time / kTicksPerMicrosecond);
    return EFI_TIMEOUT;
  }
  // For IPv4 just the first four bytes count, so whatever a caller left in the rest of the address
  // union can't spoil the match.
  UINTN address_size = self->ipv6_ ? 16 : 4;
  // The scan stops after 128 bytes, so a name without a terminator isn't read beyond that.
  UINTN name_length = 0;
  while (name_length < kMaxFileName && filename[name_length] != 0) ++name_length;
  // Both the server address and the whole name must match, and the name comparison is
  // case-sensitive: "BOOTX64.EFI" doesn't find "bootx64.efi".
  bool known = std::memcmp(server_ip->Addr, answer.server.data(), address_size) == 0 &&
               std::string_view(reinterpret_cast<const char*>(filename), name_length) == answer.boot_file;
  if (!known) {
    // The server answers a TFTP error 1, "file not found".
    self->mode_.TftpErrorReceived = true;
    self->mode_.TftpError = {1, "File not found"};
    return EFI_TFTP_ERROR;
  }
  UINT64 size = answer.image.size();
  // A read with dont_use_buffer set is treated as a size query, so the buffer may be null on this
  // path.
  if (operation == EFI_PXE_BASE_CODE_TFTP_GET_FILE_SIZE || dont_use_buffer) {
    *buffer_size = size;
    return EFI_SUCCESS;
  }
  // Same contract as LoadFile: the needed size is returned and nothing is copied until the buffer
  // is large enough.
  if (buffer == nullptr || *buffer_size < size) {
    *buffer_size = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, answer.image.data(), size);
  *buffer_size = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PxeInstance::UdpWrite(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16, EFI_IP_ADDRESS*,
                                        EFI_PXE_BASE_CODE_UDP_PORT*, EFI_IP_ADDRESS*, EFI_IP_ADDRESS*,
                                        EFI_PXE_BASE_CODE_UDP_PORT*, UINTN*, VOID*, UINTN*, VOID*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // The state is checked first, so a stopped instance reports EFI_NOT_STARTED and a started one
  // EFI_UNSUPPORTED; UdpRead and Arp follow the same order.
  return OwnerOf<PxeInstance>(This)->mode_.Started ? EFI_UNSUPPORTED : EFI_NOT_STARTED;
}

EFI_STATUS EFIAPI PxeInstance::UdpRead(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16, EFI_IP_ADDRESS*,
                                       EFI_PXE_BASE_CODE_UDP_PORT*, EFI_IP_ADDRESS*,
                                       EFI_PXE_BASE_CODE_UDP_PORT*, UINTN*, VOID*, UINTN*, VOID*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<PxeInstance>(This)->mode_.Started ? EFI_UNSUPPORTED : EFI_NOT_STARTED;
}

EFI_STATUS EFIAPI PxeInstance::SetIpFilter(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                           EFI_PXE_BASE_CODE_IP_FILTER* filter) noexcept {
  if (This == nullptr || filter == nullptr) return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  // Checked before the copy, so the count kept in the mode never exceeds the protocol's limit on
  // filter addresses.
  if (filter->IpCnt > EFI_PXE_BASE_CODE_MAX_IPCNT) return EFI_INVALID_PARAMETER;
  // The filter is kept in the mode for callers to read back; no transfer here consults it.
  self->mode_.IpFilter = *filter;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PxeInstance::Arp(EFI_PXE_BASE_CODE_PROTOCOL* This, EFI_IP_ADDRESS*,
                                   EFI_MAC_ADDRESS*) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<PxeInstance>(This)->mode_.Started ? EFI_UNSUPPORTED : EFI_NOT_STARTED;
}

EFI_STATUS EFIAPI PxeInstance::SetParameters(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN* auto_arp,
                                             BOOLEAN* send_guid, UINT8* ttl, UINT8* tos,
                                             BOOLEAN* make_callback) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  // A null pointer means "leave this setting alone", so a caller can change one value without
  // knowing the others.
  if (auto_arp != nullptr) self->mode_.AutoArp = *auto_arp;
  if (send_guid != nullptr) self->mode_.SendGUID = *send_guid;
  if (ttl != nullptr) self->mode_.TTL = *ttl;
  if (tos != nullptr) self->mode_.ToS = *tos;
  if (make_callback != nullptr) self->mode_.MakeCallbacks = *make_callback;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PxeInstance::SetStationIp(EFI_PXE_BASE_CODE_PROTOCOL* This, EFI_IP_ADDRESS* station,
                                            EFI_IP_ADDRESS* subnet) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  PxeInstance* self = OwnerOf<PxeInstance>(This);
  if (!self->mode_.Started) return EFI_NOT_STARTED;
  // Replaces the address DHCP gave; the next successful Dhcp or Discover overwrites it again.
  // Mtftp works without looking at it.
  if (station != nullptr) self->mode_.StationIp = *station;
  if (subnet != nullptr) self->mode_.SubnetMask = *subnet;
  return EFI_SUCCESS;
}

// Lets a caller edit the recorded exchange. The acknowledgement flag has a lasting effect: set to
// true it makes LoadFile skip DHCP, set to false it makes the next LoadFile run it again.
EFI_STATUS EFIAPI PxeInstance::SetPackets(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN* discover_valid,
                                          BOOLEAN* ack_received, BOOLEAN* proxy_received,
                                          BOOLEAN* pxe_discover_valid, BOOLEAN* pxe_reply_received,
                                          BOOLEAN* bis_reply_received, EFI_PXE_BASE_CODE_PACKET* discover,
                                          EFI_PXE_BASE_CODE_PACKET* ack, EFI_PXE_BASE_CODE_PACKET* proxy,
                                          EFI_PXE_BASE_CODE_PACKET* pxe_discover,
                                          EFI_PXE_BASE_CODE_PACKET* pxe_reply,
                                          EFI_PXE_BASE_CODE_PACKET* bis_reply) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  EFI_PXE_BASE_CODE_MODE& mode = OwnerOf<PxeInstance>(This)->mode_;
  if (!mode.Started) return EFI_NOT_STARTED;
  // Generic because it serves both the flags and the packets; a null source leaves its target
  // unchanged.
  auto set = [](auto* target, auto* value) {
    if (value != nullptr) *target = *value;
  };
  set(&mode.DhcpDiscoverValid, discover_valid);
  set(&mode.DhcpAckReceived, ack_received);
  set(&mode.ProxyOfferReceived, proxy_received);
  set(&mode.PxeDiscoverValid, pxe_discover_valid);
  set(&mode.PxeReplyReceived, pxe_reply_received);
  set(&mode.PxeBisReplyReceived, bis_reply_received);
  set(&mode.DhcpDiscover, discover);
  set(&mode.DhcpAck, ack);
  set(&mode.ProxyOffer, proxy);
  set(&mode.PxeDiscover, pxe_discover);
  set(&mode.PxeReply, pxe_reply);
  set(&mode.PxeBisReply, bis_reply);
  return EFI_SUCCESS;
}

}  // namespace emulator
