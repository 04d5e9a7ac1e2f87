// The UART messaging node (type 3, subtype 14): Uart(Baud,DataBits,Parity,StopBits).
// UartFlowCtrl is a vendor node and lives with the other vendor nodes.
#include "emulator/devicepath/node_text_form.h"
#include "emulator/devicepath/text_fields.h"
#include "uefi/device_path.h"

namespace emulator::devicepath {
namespace {

// Index = the stored value; 0 is the device's default in both fields.
constexpr std::u16string_view kParities[] = {u"D", u"N", u"E", u"O", u"M", u"S"};
constexpr std::u16string_view kStopBits[] = {u"D", u"1", u"1.5", u"2"};

// A keyword, or a 0x number for a value that has none. Plain digits are keywords here:
// stop bits "2" is the stored value 3.
bool ParseCode(std::u16string_view text, std::span<const std::u16string_view> words, UINT8* out) {
  if (text.empty()) {
    *out = 0;
    return true;
  }
  if (std::optional<size_t> index = FindKeyword(text, words)) {
    *out = static_cast<UINT8>(*index);
    return true;
  }
  if (text.size() < 2 || text[0] != u'0' || (text[1] != u'x' && text[1] != u'X')) return false;
  return ParseNumber(text, out);
}

std::u16string CodeText(UINT8 value, std::span<const std::u16string_view> words) {
  return value < words.size() ? std::u16string(words[value]) : Hex(value);
}

bool ParseUart(const NodeParams& p, NodeBuilder& node) {
  UINT64 baud;
  UINT8 dataBits, parity, stopBits;
  if (!ParseNumber(p[0], &baud) || !ParseNumber(p[1], &dataBits) || !ParseCode(p[2], kParities, &parity) ||
      !ParseCode(p[3], kStopBits, &stopBits))
    return false;
  node.U32(0);  // reserved
  node.U64(baud);
  node.U8(dataBits);
  node.U8(parity);
  node.U8(stopBits);
  return true;
}

std::optional<std::u16string> FormatUart(const NodeView& node, TextOptions) {
  DataReader r(node.data);
  r.U32();
  UINT64 baud = r.U64();
  UINT8 dataBits = r.U8();
  UINT8 parity = r.U8();
  UINT8 stopBits = r.U8();
  if (!r.AtEnd()) return std::nullopt;
  return FormText(u"Uart", {Decimal(baud), Decimal(dataBits), CodeText(parity, kParities),
                            CodeText(stopBits, kStopBits)});
}

constexpr TextForm kForms[] = {
    {u"Uart", MESSAGING_DEVICE_PATH, MSG_UART_DP, 4, ParseUart},
};

constexpr NodeFormat kFormats[] = {
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, FormatUart},
};

}  // namespace

std::span<const TextForm> UartTextForms() { return kForms; }
std::span<const NodeFormat> UartNodeFormats() { return kFormats; }

}  // namespace emulator::devicepath
