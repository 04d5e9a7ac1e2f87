/*
 * Builds an emulated PCI board with optional displays and legacy devices, and translates between
 * console variables and readable text for the tests. Construction only sets up hardware and
 * drivers; handles for PCI functions appear after enumeration, and consoles after the functions
 * are connected. Multi-instance paths are written as text joined with "|", in both directions.
 */
#include "tests/bootmanager/console/console_board.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "bootmanager/core/bds_entry.h"
#include "emulator/devicepath/device_path_text.h"
#include "uefi/pci.h"
#include "uefi/protocols/pci_io.h"

namespace console_test {
namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Compares the tail of the path's text. The length check comes first because the subtraction would
// wrap for a path shorter than the ending.
bool PathEndsWith(EFI_HANDLE handle, const char* text) {
  auto* path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(
      emulator::Platform::Current().Handles().Interface(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
  if (path == nullptr) return false;
  std::string whole = PathText(path);
  std::string end = text;
  return whole.size() >= end.size() && whole.compare(whole.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string PathText(const EFI_DEVICE_PATH_PROTOCOL* path) {
  auto text = emulator::DevicePathToText(emulator::path_bytes::Copy(path), false, true);
  return text ? Narrow(*text) : "<malformed>";
}

// Throws on bad text, so a typing error in a test is not mistaken for a failure of the code under
// test.
std::vector<UINT8> PathBytes(const std::u16string& text) {
  auto bytes = emulator::TextToDevicePath(text);
  if (!bytes) throw std::logic_error("bad device path text in a test");
  return *bytes;
}

ConsoleBoard::ConsoleBoard(ConsoleBoardConfig config) {
  bds_.UseTablesWithoutDriver();
  bootmanager::mImageHandle = bds_.Core().CoreImageHandle();
  board_.AddPciFunction({0, 0x1F, 0},
                        emulator::PciConfigSpace::Device(0x8086, 0x3A18, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_ISA, 0));
  for (int i = 0; i < config.vga_controllers; ++i) {
    // Displays take device numbers from 2 upward. Up to three (2, 3, 4) stay clear of device 5,
    // used just below.
    board_.AddPciFunction({0, static_cast<UINT8>(0x02 + i), 0},
                          emulator::PciConfigSpace::Device(0x8086, 0x0102, PCI_CLASS_DISPLAY, PCI_CLASS_DISPLAY_VGA, 0));
    vgas_.push_back(std::make_unique<emulator::VgaDisplay>(config.display));
    vgas_.back()->Install();
  }
  if (config.pre_class_code_vga)
    board_.AddPciFunction({0, 0x05, 0}, emulator::PciConfigSpace::Device(0x8086, 0x0103, 0x00, 0x01, 0));
  host_.emplace(board_);
  if (config.lpc == LpcDevices::Isa) {
    isa_.Install();
    ps2_.Install();
    serial_.Install();
    terminal_.Install();
  }
  if (config.graphics_console) graphics_console_.Install();
}

// Not recursive: this creates the PCI handles without starting drivers on them.
void ConsoleBoard::EnumeratePci() { BootServices()->ConnectController(host_->RootBridgeHandle(), nullptr, nullptr, false); }

EFI_HANDLE ConsoleBoard::PciHandle(UINT8 device) {
  char node[24];
  // Device 0x1F gives "/Pci(0x1F,0x0)". The leading slash makes the whole node match, and only
  // function 0 can be found.
  std::snprintf(node, sizeof(node), "/Pci(0x%X,0x0)", device);
  for (EFI_HANDLE handle : bds_.Core().Handles().HandlesWith(EFI_PCI_IO_PROTOCOL_GUID))
    if (PathEndsWith(handle, node)) return handle;
  return nullptr;
}

void ConsoleBoard::ConnectAllPci() {
  // Must come first, since the PCI I/O handles listed next exist only after the root bridge is
  // connected.
  EnumeratePci();
  for (EFI_HANDLE pci : bds_.Core().Handles().HandlesWith(EFI_PCI_IO_PROTOCOL_GUID))
    BootServices()->ConnectController(pci, nullptr, nullptr, true);
}

// No value means the variable is missing, which differs from an empty text.
std::optional<std::string> ConsoleBoard::ConsoleText(const char16_t* name) {
  auto value = bds_.GlobalVariable(name);
  if (!value) return std::nullopt;
  // Each instance on its own, with an entire end instead of its instance end.
  std::string text;
  size_t start = 0, offset = 0;
  while (offset + 4 <= value->size()) {
    UINT16 length = static_cast<UINT16>((*value)[offset + 2] | ((*value)[offset + 3] << 8));
    // A length under 4 cannot cover the node's own header, and zero would keep the loop on the
    // same spot for ever.
    if (length < 4 || offset + length > value->size()) return "<malformed>";
    // The mask ignores the top bit of the type, so 0x7F and 0xFF both count as an end node.
    if (((*value)[offset] & 0x7F) == 0x7F) {
      std::vector<UINT8> instance(value->begin() + start, value->begin() + offset);
      auto end = emulator::path_bytes::End();
      instance.insert(instance.end(), end.begin(), end.end());
      if (!text.empty()) text += "|";
      text += PathText(emulator::path_bytes::View(instance));
      if ((*value)[offset + 1] == 0xFF) break;
      start = offset + length;
    }
    offset += length;
  }
  return text;
}

std::optional<UINT32> ConsoleBoard::ConsoleAttributes(const char16_t* name) {
  const emulator::Variable* record = bds_.Variables().Find(name, EFI_GLOBAL_VARIABLE_GUID);
  if (record == nullptr) return std::nullopt;
  return record->attributes;
}

void ConsoleBoard::SetConsole(const char16_t* name, const std::u16string& text, UINT32 attributes) {
  // "a|b" becomes a two-instance path.
  std::vector<UINT8> value;
  size_t start = 0;
  for (;;) {
    size_t bar = text.find(u'|', start);
    std::vector<UINT8> path = PathBytes(text.substr(start, bar == std::u16string::npos ? bar : bar - start));
    // An end node is the four bytes 7F FF 04 00, so the third from the end is its subtype, changed
    // from FF to 01.
    if (!value.empty()) value[value.size() - 3] = 0x01;  // the previous end becomes an instance end
    value.insert(value.end(), path.begin(), path.end());
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  bds_.SetGlobalVariable(name, attributes, value);
}

// Stores the bytes unchecked, so a test can also supply a malformed path.
void ConsoleBoard::SetConsoleBytes(const char16_t* name, const std::vector<UINT8>& bytes) {
  bds_.SetGlobalVariable(name, bds_test::kNonVolatile, bytes);
}

}  // namespace console_test
