// Network messaging nodes (type 3): MAC, IPv4, IPv6, Vlan.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

constexpr UINT8 MSG_VLAN_DP = 0x14;
// Size of the address field in the node, whatever the length of the actual address.
constexpr UINT8 kMacAddressBytes = 32;
constexpr UINT16 kTcp = 6;
constexpr UINT16 kUdp = 17;

// Interface types 0 and 1 (Ethernet) carry a 6-byte address; the rest show all 32 bytes.
size_t MacAddressLength(UINT8 ifType) { return ifType <= 1 ? 6 : kMacAddressBytes; }

// The address is written as pairs of hex digits without separators. Up to 32 bytes are accepted,
// and the length is not compared with the interface type.
bool ParseMac(const NodeParams& p, NodeBuilder& node) {
  std::vector<UINT8> address;
  UINT8 ifType;
  if (!ParseHexBytes(p[0], &address) || address.size() > kMacAddressBytes || !ParseNumber(p[1], &ifType))
    return false;
  // Pads with zeros to the fixed field size: a 6-byte address is followed by 26 zero bytes.
  // Without this the type byte would land at the wrong offset.
  address.resize(kMacAddressBytes);
  node.Bytes(address);
  node.U8(ifType);
  return true;
}

std::optional<std::u16string> FormatMac(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  std::span<const UINT8> address = r.Bytes(kMacAddressBytes);
  UINT8 ifType = r.U8();
  // Has to come before address.first(): after a short read the span is empty, and taking 6 or 32
  // bytes from it would be undefined behaviour.
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"MAC", {HexBytes(address.first(MacAddressLength(ifType))), Hex(ifType)});
}

// The names are matched in upper case; other text is taken as a number, so "TCP" and "6" both
// store 6, while empty text counts as 0.
bool ParseProtocol(std::u16string_view text, UINT16* protocol) {
  if (text == u"TCP") {
    *protocol = kTcp;
  } else if (text == u"UDP") {
    *protocol = kUdp;
  } else {
    return ParseNumber(text, protocol);
  }
  return true;
}

// Reverse of ParseProtocol; a protocol without a name is printed in hex, which ParseProtocol
// accepts as a number.
std::u16string ProtocolText(UINT16 protocol) {
  if (protocol == kTcp) return u"TCP";
  if (protocol == kUdp) return u"UDP";
  return Hex(protocol);
}

// IPv4(RemoteIp,Protocol,Static|DHCP,LocalIp,GatewayIp,SubnetMask); an address may carry ":port".
bool ParseIpv4Node(const NodeParams& p, NodeBuilder& node) {
  UINT8 remote[4], local[4], gateway[4], mask[4];
  UINT16 remotePort, localPort, unusedPort, protocol;
  bool isStatic;
  // A missing mode counts as DHCP. The words are case-sensitive, and other text fails the parse.
  if (p[2] == u"Static") {
    isStatic = true;
  } else if (p[2] == u"DHCP" || p[2].empty()) {
    isStatic = false;
  } else {
    return false;
  }
  // The gateway and mask go through the same address parser, which also accepts a port. The node
  // has no field for those ports, so a nonzero one is refused instead of being dropped silently.
  if (!ParseIpv4(p[0], remote, &remotePort) || !ParseProtocol(p[1], &protocol) ||
      !ParseIpv4(p[3], local, &localPort) || !ParseIpv4(p[4], gateway, &unusedPort) || unusedPort != 0 ||
      !ParseIpv4(p[5], mask, &unusedPort) || unusedPort != 0)
    return false;
  // The node stores local before remote, the reverse of the text order, for the addresses as well
  // as for the ports.
  node.Bytes(local);
  node.Bytes(remote);
  node.U16(localPort);
  node.U16(remotePort);
  node.U16(protocol);
  node.U8(isStatic ? 1 : 0);
  node.Bytes(gateway);
  node.Bytes(mask);
  return true;
}

std::optional<std::u16string> FormatIpv4Node(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  std::span<const UINT8> local = r.Bytes(4);
  std::span<const UINT8> remote = r.Bytes(4);
  UINT16 localPort = r.U16();
  UINT16 remotePort = r.U16();
  UINT16 protocol = r.U16();
  UINT8 isStatic = r.U8();
  std::span<const UINT8> gateway = r.Bytes(4);
  std::span<const UINT8> mask = r.Bytes(4);
  // The layout is 4 + 4 + 2 + 2 + 2 + 1 + 4 + 4 = 23 bytes. A mode byte above 1 is refused because
  // the text has words for 0 and 1 alone, and printing 2 as "Static" would change it to 1 when
  // parsed again.
  if (!r.AtEnd() || isStatic > 1) return std::nullopt;
  // The display form shows the remote end alone, with its port when that is not 0.
  if (options.displayOnly) return FormText(u"IPv4", {Ipv4Text(remote.data(), remotePort)});
  return FormText(
      u"IPv4", {Ipv4Text(remote.data(), remotePort), ProtocolText(protocol), isStatic ? u"Static" : u"DHCP",
                Ipv4Text(local.data(), localPort), Ipv4Text(gateway.data(), 0), Ipv4Text(mask.data(), 0)});
}

// The position in this list is the origin byte stored in the node, so the order must stay as it
// is: StatefulAutoConfigure is 2.
constexpr std::u16string_view kOrigins[] = {u"Static", u"StatelessAutoConfigure", u"StatefulAutoConfigure"};

// IPv6(RemoteIp,Protocol,IpAddressOrigin,LocalIp,GatewayIp,PrefixLength).
bool ParseIpv6Node(const NodeParams& p, NodeBuilder& node) {
  UINT8 remote[16], local[16], gateway[16];
  UINT16 protocol;
  UINT8 prefixLength;
  // A missing origin means index 0, Static, whereas a missing mode in the IPv4 form means DHCP. An
  // unknown word leaves origin empty, and the check below fails.
  std::optional<size_t> origin = p[2].empty() ? std::optional<size_t>(0) : FindKeyword(p[2], kOrigins);
  if (!origin || !ParseIpv6(p[0], remote) || !ParseProtocol(p[1], &protocol) || !ParseIpv6(p[3], local) ||
      !ParseIpv6(p[4], gateway) || !ParseNumber(p[5], &prefixLength))
    return false;
  node.Bytes(local);
  node.Bytes(remote);
  // Local and remote port are written as 0, since ParseIpv6 yields no port; they still need their
  // 4 bytes to keep the later fields in place.
  node.U16(0);
  node.U16(0);
  node.U16(protocol);
  node.U8(static_cast<UINT8>(*origin));
  node.U8(prefixLength);
  node.Bytes(gateway);
  return true;
}

std::optional<std::u16string> FormatIpv6Node(const NodeView& node, TextOptions options) {
  DataReader r(node.data);
  std::span<const UINT8> local = r.Bytes(16);
  std::span<const UINT8> remote = r.Bytes(16);
  r.U16();  // the ports have no place in the text
  r.U16();
  UINT16 protocol = r.U16();
  UINT8 origin = r.U8();
  UINT8 prefixLength = r.U8();
  std::span<const UINT8> gateway = r.Bytes(16);
  // Besides the length of 56 bytes, this bounds the origin, which is used below as an index into
  // kOrigins.
  if (!r.AtEnd() || origin >= std::size(kOrigins)) return std::nullopt;
  if (options.displayOnly) return FormText(u"IPv6", {Ipv6Text(remote.data())});
  return FormText(u"IPv6", {Ipv6Text(remote.data()), ProtocolText(protocol), std::u16string(kOrigins[origin]),
                            Ipv6Text(local.data()), Ipv6Text(gateway.data()), Decimal(prefixLength)});
}

bool ParseVlan(const NodeParams& p, NodeBuilder& node) {
  UINT16 vlanId;
  if (!ParseNumber(p[0], &vlanId)) return false;
  node.U16(vlanId);
  return true;
}

// The id is printed in decimal, unlike most numbers in these forms; ParseVlan reads decimal and 0x
// text alike.
std::optional<std::u16string> FormatVlan(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  UINT16 vlanId = r.U16();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Vlan", {Decimal(vlanId)});
}

// The IPv4 and IPv6 counts cover the full text; the display forms with one parameter stay below
// them.
constexpr TextForm kForms[] = {
    {u"MAC", MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, 2, ParseMac},
    {u"IPv4", MESSAGING_DEVICE_PATH, MSG_IPv4_DP, 6, ParseIpv4Node},
    {u"IPv6", MESSAGING_DEVICE_PATH, MSG_IPv6_DP, 6, ParseIpv6Node},
    {u"Vlan", MESSAGING_DEVICE_PATH, MSG_VLAN_DP, 1, ParseVlan},
};

constexpr NodeFormat kFormats[] = {
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, FormatMac},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, FormatIpv4Node},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, FormatIpv6Node},
    {MESSAGING_DEVICE_PATH, MSG_VLAN_DP, FormatVlan},
};

}  // namespace

std::span<const TextForm> NetworkTextForms() { return kForms; }
std::span<const NodeFormat> NetworkNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
