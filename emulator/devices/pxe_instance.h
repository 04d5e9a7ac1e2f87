// One network boot agent on one handle: EFI_PXE_BASE_CODE_PROTOCOL and
// EFI_LOAD_FILE_PROTOCOL for one address family, answered by the scenario's
// PxeAnswer for that family.
//
// LoadFile is the PXE boot as the boot manager drives it: it wants
// BootPolicy TRUE and the end node as file path, starts the base code,
// runs DHCP (taking the answer's discovery time on the virtual clock, so
// timers and keys go on meanwhile) and hands out the boot file, with
// EFI_BUFFER_TOO_SMALL and the size first when the buffer is missing or
// short. When nobody answers, every attempt takes the discovery time again
// and fails with the scripted status. Dhcp, Discover and Mtftp (file size
// and read) give the same answers through the base code; the emulated wire
// carries nothing else, so UdpWrite, UdpRead and Arp answer EFI_UNSUPPORTED.
// Each attempt is written to the boot log (kind "pxe").
#pragma once

#include "emulator/devices/driver_support.h"
#include "emulator/devices/pxe_answer.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/pxe_base_code.h"
#include "uefi/protocols/simple_network.h"

namespace emulator {

class PxeInstance {
 public:
  PxeInstance(const PxeAnswer& answer, bool ipv6, EFI_SIMPLE_NETWORK_PROTOCOL* snp);
  PxeInstance(const PxeInstance&) = delete;
  PxeInstance& operator=(const PxeInstance&) = delete;

  EFI_PXE_BASE_CODE_PROTOCOL* Pxe() { return &pxe_.protocol; }
  EFI_LOAD_FILE_PROTOCOL* LoadFile() { return &load_file_.protocol; }
  bool Ipv6() const { return ipv6_; }

 private:
  EFI_STATUS StartBaseCode(bool use_ipv6);
  // DHCP as the script answers it; fills the mode's packets and station address.
  EFI_STATUS RunDhcp(EFI_PXE_BASE_CODE_PACKET* reply, BOOLEAN* received);
  const char* Family() const { return ipv6_ ? "IPv6" : "IPv4"; }

  static EFI_STATUS EFIAPI LoadFileThunk(EFI_LOAD_FILE_PROTOCOL* This, EFI_DEVICE_PATH_PROTOCOL* file_path,
                                         BOOLEAN boot_policy, UINTN* buffer_size, VOID* buffer) noexcept;
  static EFI_STATUS EFIAPI Start(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN use_ipv6) noexcept;
  static EFI_STATUS EFIAPI Stop(EFI_PXE_BASE_CODE_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Dhcp(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN sort_offers) noexcept;
  static EFI_STATUS EFIAPI Discover(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16 type, UINT16* layer,
                                    BOOLEAN use_bis, EFI_PXE_BASE_CODE_DISCOVER_INFO* info) noexcept;
  static EFI_STATUS EFIAPI Mtftp(EFI_PXE_BASE_CODE_PROTOCOL* This, EFI_PXE_BASE_CODE_TFTP_OPCODE operation,
                                 VOID* buffer, BOOLEAN overwrite, UINT64* buffer_size, UINTN* block_size,
                                 EFI_IP_ADDRESS* server_ip, UINT8* filename,
                                 EFI_PXE_BASE_CODE_MTFTP_INFO* info, BOOLEAN dont_use_buffer) noexcept;
  static EFI_STATUS EFIAPI UdpWrite(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16, EFI_IP_ADDRESS*,
                                    EFI_PXE_BASE_CODE_UDP_PORT*, EFI_IP_ADDRESS*, EFI_IP_ADDRESS*,
                                    EFI_PXE_BASE_CODE_UDP_PORT*, UINTN*, VOID*, UINTN*, VOID*) noexcept;
  static EFI_STATUS EFIAPI UdpRead(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16, EFI_IP_ADDRESS*,
                                   EFI_PXE_BASE_CODE_UDP_PORT*, EFI_IP_ADDRESS*, EFI_PXE_BASE_CODE_UDP_PORT*,
                                   UINTN*, VOID*, UINTN*, VOID*) noexcept;
  static EFI_STATUS EFIAPI SetIpFilter(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                       EFI_PXE_BASE_CODE_IP_FILTER* filter) noexcept;
  static EFI_STATUS EFIAPI Arp(EFI_PXE_BASE_CODE_PROTOCOL* This, EFI_IP_ADDRESS*, EFI_MAC_ADDRESS*) noexcept;
  static EFI_STATUS EFIAPI SetParameters(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN* auto_arp,
                                         BOOLEAN* send_guid, UINT8* ttl, UINT8* tos,
                                         BOOLEAN* make_callback) noexcept;
  static EFI_STATUS EFIAPI SetStationIp(EFI_PXE_BASE_CODE_PROTOCOL* This, EFI_IP_ADDRESS* station,
                                        EFI_IP_ADDRESS* subnet) noexcept;
  static EFI_STATUS EFIAPI SetPackets(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN*, BOOLEAN*, BOOLEAN*,
                                      BOOLEAN*, BOOLEAN*, BOOLEAN*, EFI_PXE_BASE_CODE_PACKET*,
                                      EFI_PXE_BASE_CODE_PACKET*, EFI_PXE_BASE_CODE_PACKET*,
                                      EFI_PXE_BASE_CODE_PACKET*, EFI_PXE_BASE_CODE_PACKET*,
                                      EFI_PXE_BASE_CODE_PACKET*) noexcept;

  const PxeAnswer& answer_;
  bool ipv6_;
  EFI_SIMPLE_NETWORK_PROTOCOL* snp_;
  ProtocolRecord<EFI_PXE_BASE_CODE_PROTOCOL, PxeInstance> pxe_{};
  ProtocolRecord<EFI_LOAD_FILE_PROTOCOL, PxeInstance> load_file_{};
  EFI_PXE_BASE_CODE_MODE mode_{};
};

}  // namespace emulator
