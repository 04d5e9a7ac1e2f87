// EFI_PXE_BASE_CODE_PROTOCOL: DHCP, boot-server discovery and TFTP as a
// network boot uses them.
#pragma once

#include "uefi/base_types.h"
#include "uefi/network_types.h"

// Declares the binary interface through which a network boot gets an address, finds a boot server
// and loads files. A caller locates the protocol by this GUID and calls through the function
// pointers of EFI_PXE_BASE_CODE_PROTOCOL, passing the protocol itself as This. Start comes first;
// a usual boot then runs Dhcp, Discover where a boot server must be chosen, and Mtftp for the
// download. State the calls leave behind, such as the cached packets and the station address, is
// read through the Mode pointer. Caller and firmware share these layouts, so members must not be
// reordered or resized.
inline constexpr EFI_GUID EFI_PXE_BASE_CODE_PROTOCOL_GUID = {
    0x03C4E603, 0xAC28, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

constexpr UINT64 EFI_PXE_BASE_CODE_PROTOCOL_REVISION = 0x00010000;
constexpr UINTN EFI_PXE_BASE_CODE_MAX_ARP_ENTRIES = 8;
constexpr UINTN EFI_PXE_BASE_CODE_MAX_ROUTE_ENTRIES = 8;
constexpr UINTN EFI_PXE_BASE_CODE_MAX_IPCNT = 8;

typedef UINT16 EFI_PXE_BASE_CODE_UDP_PORT;

#pragma pack(push, 1)
// Byte image of the packet as it travels, hence the packing. Multi-byte fields are in network
// order, so a little-endian CPU must swap them: the broadcast flag 0x8000 reads here as 0x0080.
struct EFI_PXE_BASE_CODE_DHCPV4_PACKET {
  UINT8 BootpOpcode;
  UINT8 BootpHwType;
  UINT8 BootpHwAddrLen;
  UINT8 BootpGateHops;
  UINT32 BootpIdent;
  UINT16 BootpSeconds;
  UINT16 BootpFlags;
  UINT8 BootpCiAddr[4];
  UINT8 BootpYiAddr[4];
  UINT8 BootpSiAddr[4];
  UINT8 BootpGiAddr[4];
  UINT8 BootpHwAddr[16];
  UINT8 BootpSrvName[64];
  UINT8 BootpBootFile[128];
  UINT32 DhcpMagik;
  // Covers only the first 56 option bytes. Options start at offset 240, so a longer packet held in
  // EFI_PXE_BASE_CODE_PACKET has up to 1472 - 240 = 1232 bytes of them, reachable through Raw.
  UINT8 DhcpOptions[56];
};
static_assert(sizeof(EFI_PXE_BASE_CODE_DHCPV4_PACKET) == 296);

struct EFI_PXE_BASE_CODE_DHCPV6_PACKET {
  // The two bit-fields share one 32-bit word, with the first wire byte in the low bits. Wire bytes
  // 01 AA BB CC give MessageType 1 and TransactionId 0xCCBBAA, so the id is byte-reversed against
  // the wire.
  UINT32 MessageType : 8;
  UINT32 TransactionId : 24;
  UINT8 DhcpOptions[1024];
};
#pragma pack(pop)

// Nothing in the union says which view applies; the reader must know whether IPv4 or IPv6 is in
// use, which Mode reports in UsingIpv6. Raw is the largest member and fixes the size.
union EFI_PXE_BASE_CODE_PACKET {
  UINT8 Raw[1472];
  EFI_PXE_BASE_CODE_DHCPV4_PACKET Dhcpv4;
  EFI_PXE_BASE_CODE_DHCPV6_PACKET Dhcpv6;
};
static_assert(sizeof(EFI_PXE_BASE_CODE_PACKET) == 1472);

// The filter values are single bits that combine in Filters: station address plus broadcast is
// 0x01 | 0x02 = 0x03.
constexpr UINT8 EFI_PXE_BASE_CODE_IP_FILTER_STATION_IP = 0x01;
constexpr UINT8 EFI_PXE_BASE_CODE_IP_FILTER_BROADCAST = 0x02;
constexpr UINT8 EFI_PXE_BASE_CODE_IP_FILTER_PROMISCUOUS = 0x04;
constexpr UINT8 EFI_PXE_BASE_CODE_IP_FILTER_PROMISCUOUS_MULTICAST = 0x08;

struct EFI_PXE_BASE_CODE_IP_FILTER {
  UINT8 Filters;
  // Number of leading IpList entries in use, at most EFI_PXE_BASE_CODE_MAX_IPCNT.
  UINT8 IpCnt;
  UINT16 reserved;
  EFI_IP_ADDRESS IpList[EFI_PXE_BASE_CODE_MAX_IPCNT];
};

struct EFI_PXE_BASE_CODE_ARP_ENTRY {
  EFI_IP_ADDRESS IpAddr;
  EFI_MAC_ADDRESS MacAddr;
};

struct EFI_PXE_BASE_CODE_ROUTE_ENTRY {
  EFI_IP_ADDRESS IpAddr;
  EFI_IP_ADDRESS SubnetMask;
  EFI_IP_ADDRESS GwAddr;
};

struct EFI_PXE_BASE_CODE_ICMP_ERROR {
  UINT8 Type;
  UINT8 Code;
  UINT16 Checksum;
  // Type and Code decide which member has meaning; the members overlay the same four bytes after
  // the checksum.
  union {
    UINT32 reserved;
    UINT32 Mtu;
    UINT32 Pointer;
    struct {
      UINT16 Identifier;
      UINT16 Sequence;
    } Echo;
  } u;
  UINT8 Data[494];
};

struct EFI_PXE_BASE_CODE_TFTP_ERROR {
  UINT8 ErrorCode;
  CHAR8 ErrorString[127];
};

// Owned by the protocol and read-only to callers, who change it through calls such as
// SetParameters, SetStationIp, SetIpFilter and SetPackets.
struct EFI_PXE_BASE_CODE_MODE {
  BOOLEAN Started;
  BOOLEAN Ipv6Available;
  BOOLEAN Ipv6Supported;
  BOOLEAN UsingIpv6;
  BOOLEAN BisSupported;
  BOOLEAN BisDetected;
  BOOLEAN AutoArp;
  BOOLEAN SendGUID;
  // The Valid and Received flags from here to PxeBisReplyReceived guard the packet buffers below.
  // Test the flag before parsing its packet, since a buffer whose flag is FALSE holds nothing to
  // rely on.
  BOOLEAN DhcpDiscoverValid;
  BOOLEAN DhcpAckReceived;
  BOOLEAN ProxyOfferReceived;
  BOOLEAN PxeDiscoverValid;
  BOOLEAN PxeReplyReceived;
  BOOLEAN PxeBisReplyReceived;
  // Guards IcmpError in the same way, as TftpErrorReceived does TftpError.
  BOOLEAN IcmpErrorReceived;
  BOOLEAN TftpErrorReceived;
  BOOLEAN MakeCallbacks;
  UINT8 TTL;
  UINT8 ToS;
  EFI_IP_ADDRESS StationIp;
  EFI_IP_ADDRESS SubnetMask;
  EFI_PXE_BASE_CODE_PACKET DhcpDiscover;
  EFI_PXE_BASE_CODE_PACKET DhcpAck;
  EFI_PXE_BASE_CODE_PACKET ProxyOffer;
  EFI_PXE_BASE_CODE_PACKET PxeDiscover;
  EFI_PXE_BASE_CODE_PACKET PxeReply;
  EFI_PXE_BASE_CODE_PACKET PxeBisReply;
  EFI_PXE_BASE_CODE_IP_FILTER IpFilter;
  // Counts the used entries at the front of ArpCache; RouteTableEntries does the same for
  // RouteTable. Loop to the count, not to the array size.
  UINT32 ArpCacheEntries;
  EFI_PXE_BASE_CODE_ARP_ENTRY ArpCache[EFI_PXE_BASE_CODE_MAX_ARP_ENTRIES];
  UINT32 RouteTableEntries;
  EFI_PXE_BASE_CODE_ROUTE_ENTRY RouteTable[EFI_PXE_BASE_CODE_MAX_ROUTE_ENTRIES];
  EFI_PXE_BASE_CODE_ICMP_ERROR IcmpError;
  EFI_PXE_BASE_CODE_TFTP_ERROR TftpError;
};

enum EFI_PXE_BASE_CODE_TFTP_OPCODE : UINT32 {
  // FIRST (0) and LAST (8) only bound the range; the operations a caller may pass are 1 to 7.
  EFI_PXE_BASE_CODE_TFTP_FIRST,
  EFI_PXE_BASE_CODE_TFTP_GET_FILE_SIZE,
  EFI_PXE_BASE_CODE_TFTP_READ_FILE,
  EFI_PXE_BASE_CODE_TFTP_WRITE_FILE,
  EFI_PXE_BASE_CODE_TFTP_READ_DIRECTORY,
  EFI_PXE_BASE_CODE_MTFTP_GET_FILE_SIZE,
  EFI_PXE_BASE_CODE_MTFTP_READ_FILE,
  EFI_PXE_BASE_CODE_MTFTP_READ_DIRECTORY,
  EFI_PXE_BASE_CODE_MTFTP_LAST
};

// Needed by the multicast (MTFTP) operations; the plain TFTP ones do not use it.
struct EFI_PXE_BASE_CODE_MTFTP_INFO {
  EFI_IP_ADDRESS MCastIp;
  EFI_PXE_BASE_CODE_UDP_PORT CPort;
  EFI_PXE_BASE_CODE_UDP_PORT SPort;
  UINT16 ListenTimeout;
  UINT16 TransmitTimeout;
};

struct EFI_PXE_BASE_CODE_SRVLIST {
  UINT16 Type;
  // When TRUE, a reply from any server of this Type is accepted and IpAddr is not used.
  BOOLEAN AcceptAnyResponse;
  UINT8 Reserved;
  EFI_IP_ADDRESS IpAddr;
};

// SrvList holds IpCnt entries.
struct EFI_PXE_BASE_CODE_DISCOVER_INFO {
  BOOLEAN UseMCast;
  BOOLEAN UseBCast;
  BOOLEAN UseUCast;
  // Restricts discovery to servers named in SrvList, so the list has to be filled in when this is
  // TRUE.
  BOOLEAN MustUseList;
  EFI_IP_ADDRESS ServerMCastIp;
  UINT16 IpCnt;
  // Declared with one entry but extends past the structure. A list of three servers needs room for
  // two more EFI_PXE_BASE_CODE_SRVLIST entries than sizeof covers.
  EFI_PXE_BASE_CODE_SRVLIST SrvList[1];
};

// Boot server types of Discover.
constexpr UINT16 EFI_PXE_BASE_CODE_BOOT_TYPE_BOOTSTRAP = 0;
constexpr UINT16 EFI_PXE_BASE_CODE_BOOT_LAYER_INITIAL = 0;

struct EFI_PXE_BASE_CODE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_START)(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN UseIpv6);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_STOP)(EFI_PXE_BASE_CODE_PROTOCOL* This);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_DHCP)(EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN SortOffers);
// Layer is read and written back, so it must point to a variable. A null Info makes the call take
// its discovery settings from the cached DHCP data.
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_DISCOVER)(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16 Type,
                                                       UINT16* Layer, BOOLEAN UseBis,
                                                       EFI_PXE_BASE_CODE_DISCOVER_INFO* Info);
// BufferSize is both input and output: when a read reports EFI_BUFFER_TOO_SMALL, it holds the size
// to allocate before trying again. Overwrite matters only when writing a file.
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_MTFTP)(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                                    EFI_PXE_BASE_CODE_TFTP_OPCODE Operation, VOID* BufferPtr,
                                                    BOOLEAN Overwrite, UINT64* BufferSize, UINTN* BlockSize,
                                                    EFI_IP_ADDRESS* ServerIp, UINT8* Filename,
                                                    EFI_PXE_BASE_CODE_MTFTP_INFO* Info,
                                                    BOOLEAN DontUseBuffer);
// HeaderSize and HeaderPtr are an optional pair: the header bytes go out ahead of BufferPtr in the
// same datagram, which saves the caller from joining the two buffers.
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_UDP_WRITE)(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16 OpFlags,
                                                        EFI_IP_ADDRESS* DestIp,
                                                        EFI_PXE_BASE_CODE_UDP_PORT* DestPort,
                                                        EFI_IP_ADDRESS* GatewayIp, EFI_IP_ADDRESS* SrcIp,
                                                        EFI_PXE_BASE_CODE_UDP_PORT* SrcPort,
                                                        UINTN* HeaderSize, VOID* HeaderPtr, UINTN* BufferSize,
                                                        VOID* BufferPtr);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_UDP_READ)(EFI_PXE_BASE_CODE_PROTOCOL* This, UINT16 OpFlags,
                                                       EFI_IP_ADDRESS* DestIp,
                                                       EFI_PXE_BASE_CODE_UDP_PORT* DestPort,
                                                       EFI_IP_ADDRESS* SrcIp,
                                                       EFI_PXE_BASE_CODE_UDP_PORT* SrcPort, UINTN* HeaderSize,
                                                       VOID* HeaderPtr, UINTN* BufferSize, VOID* BufferPtr);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_SET_IP_FILTER)(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                                            EFI_PXE_BASE_CODE_IP_FILTER* NewFilter);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_ARP)(EFI_PXE_BASE_CODE_PROTOCOL* This, EFI_IP_ADDRESS* IpAddr,
                                                  EFI_MAC_ADDRESS* MacAddr);
// The new values are passed by pointer so that null can mean leave this setting as it is;
// SetStationIp and SetPackets follow the same rule.
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_SET_PARAMETERS)(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                                             BOOLEAN* NewAutoArp, BOOLEAN* NewSendGUID,
                                                             UINT8* NewTTL, UINT8* NewToS,
                                                             BOOLEAN* NewMakeCallback);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_SET_STATION_IP)(EFI_PXE_BASE_CODE_PROTOCOL* This,
                                                             EFI_IP_ADDRESS* NewStationIp,
                                                             EFI_IP_ADDRESS* NewSubnetMask);
typedef EFI_STATUS(EFIAPI* EFI_PXE_BASE_CODE_SET_PACKETS)(
    EFI_PXE_BASE_CODE_PROTOCOL* This, BOOLEAN* NewDhcpDiscoverValid, BOOLEAN* NewDhcpAckReceived,
    BOOLEAN* NewProxyOfferReceived, BOOLEAN* NewPxeDiscoverValid, BOOLEAN* NewPxeReplyReceived,
    BOOLEAN* NewPxeBisReplyReceived, EFI_PXE_BASE_CODE_PACKET* NewDhcpDiscover,
    EFI_PXE_BASE_CODE_PACKET* NewDhcpAck, EFI_PXE_BASE_CODE_PACKET* NewProxyOffer,
    EFI_PXE_BASE_CODE_PACKET* NewPxeDiscover, EFI_PXE_BASE_CODE_PACKET* NewPxeReply,
    EFI_PXE_BASE_CODE_PACKET* NewPxeBisReply);

struct EFI_PXE_BASE_CODE_PROTOCOL {
  UINT64 Revision;
  EFI_PXE_BASE_CODE_START Start;
  EFI_PXE_BASE_CODE_STOP Stop;
  EFI_PXE_BASE_CODE_DHCP Dhcp;
  EFI_PXE_BASE_CODE_DISCOVER Discover;
  EFI_PXE_BASE_CODE_MTFTP Mtftp;
  EFI_PXE_BASE_CODE_UDP_WRITE UdpWrite;
  EFI_PXE_BASE_CODE_UDP_READ UdpRead;
  EFI_PXE_BASE_CODE_SET_IP_FILTER SetIpFilter;
  EFI_PXE_BASE_CODE_ARP Arp;
  EFI_PXE_BASE_CODE_SET_PARAMETERS SetParameters;
  EFI_PXE_BASE_CODE_SET_STATION_IP SetStationIp;
  EFI_PXE_BASE_CODE_SET_PACKETS SetPackets;
  EFI_PXE_BASE_CODE_MODE* Mode;
};
// Revision, twelve function pointers and Mode, 8 bytes apiece: 14 * 8 = 112 = 0x70. This holds for
// 64-bit targets only.
static_assert(sizeof(EFI_PXE_BASE_CODE_PROTOCOL) == 0x70);
