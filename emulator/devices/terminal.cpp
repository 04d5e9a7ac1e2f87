/*
 * Binds to a controller that carries serial I/O and gives it a child handle with text input and
 * output. Supported probes the controller, Start opens it and installs the child, and Stop takes
 * the child down in one call and lets go of the controller in a later one with no children.
 * Received bytes go through Poll, which decodes them into keys for input_; drawing callbacks turn
 * output into bytes for Send. Both work only while serial_ is set, which is the time between Start
 * and the removal of the child.
 */
#include "emulator/devices/terminal.h"

#include "emulator/devices/terminal_keys.h"
#include "emulator/devices/terminal_output.h"

namespace emulator {
namespace {

// Gives a type only for a messaging vendor node long enough to hold a GUID; the length is checked
// before the GUID is read.
std::optional<TerminalType> TypeNamedBy(const EFI_DEVICE_PATH_PROTOCOL* node) {
  if (node->Type != MESSAGING_DEVICE_PATH || node->SubType != MSG_VENDOR_DP ||
      DevicePathNodeLength(node) < sizeof(VENDOR_DEVICE_PATH))
    return std::nullopt;
  EFI_GUID guid;
  // Device path nodes may lie at any byte offset, so the GUID is copied out rather than read
  // through a pointer that needs alignment.
  __builtin_memcpy(&guid, &reinterpret_cast<const VENDOR_DEVICE_PATH*>(node)->Guid, sizeof(guid));
  return TerminalTypeOf(guid);
}

}  // namespace

Terminal::Terminal(SerialPort& port, TerminalType default_type)
    : EmulatedDriver("Terminal"),
      port_(port),
      default_type_(default_type),
      type_(default_type),
      input_([this] { Poll(); }),
      output_({{80, 25}, {80, 50}, {100, 31}}, static_cast<TextRenderer&>(*this)) {}

Terminal::~Terminal() {
  // Uninstall runs first, while the members it may still reach exist. The listener captures this,
  // so it must be gone before the object is.
  Uninstall();
  port_.SetArrivalListener(nullptr);
}

EFI_STATUS Terminal::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // Start dereferences TypeNamedBy(remaining) without a check and relies on this refusal of nodes
  // that name no type.
  if (remaining != nullptr && !path_bytes::IsEndNode(remaining) && !TypeNamedBy(remaining))
    return EFI_UNSUPPORTED;
  // One Terminal drives one controller at a time; a second controller is refused while the first
  // is held.
  if (controller_ != nullptr) return controller == controller_ ? EFI_ALREADY_STARTED : EFI_UNSUPPORTED;
  VOID* serial = nullptr;
  // Opening BY_DRIVER is the test itself: it fails when another driver holds the port. The open is
  // undone at once, so Supported leaves nothing behind.
  EFI_STATUS status =
      Open(controller, EFI_SERIAL_IO_PROTOCOL_GUID, &serial, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Close(controller, EFI_SERIAL_IO_PROTOCOL_GUID, controller);
  return EFI_SUCCESS;
}

EFI_STATUS Terminal::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  VOID* serial = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_SERIAL_IO_PROTOCOL_GUID, &serial, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  // An end node asks for the port alone: the terminal takes it and makes no child.
  if (remaining != nullptr && path_bytes::IsEndNode(remaining)) {
    // serial_ and child_ stay null here, so Poll and Send do nothing and Stop needs no child step.
    controller_ = controller;
    return EFI_SUCCESS;
  }
  VOID* parent = nullptr;
  status =
      Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &parent, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  // The input events must exist before the protocols are installed, because readers take
  // WaitForKey straight from the interface.
  if (EFI_ERROR(status) || EFI_ERROR(status = input_.Open())) {
    CloseDriverOpens(controller);
    return status;
  }
  serial_ = static_cast<EFI_SERIAL_IO_PROTOCOL*>(serial);
  type_ = remaining != nullptr ? *TypeNamedBy(remaining) : default_type_;
  // The node length is stored as low byte, then high byte: 20 bytes give {20, 0}.
  VENDOR_DEVICE_PATH node = {{MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, {sizeof(VENDOR_DEVICE_PATH), 0}},
                             TerminalTypeGuid(type_)};
  // path_ is a member because the installed protocol points into its bytes; it must not change
  // until Stop has uninstalled it.
  path_ = path_bytes::AppendNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent), &node.Header);
  pending_.clear();
  output_.Begin();

  EFI_HANDLE child = nullptr;
  // A null child makes the firmware create a new handle, and the last nullptr ends the argument
  // list. On failure nothing stays installed, so only the input events and the driver's opens are
  // undone.
  status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
      &child, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(path_), &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
      input_.TextIn(), &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, input_.TextInEx(),
      &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, output_.Protocol(), nullptr);
  if (EFI_ERROR(status)) {
    input_.Close();
    serial_ = nullptr;
    CloseDriverOpens(controller);
    return status;
  }
  // Records the child as a user of the controller's serial protocol; Stop closes this open with
  // the same child handle.
  OpenByChild(controller, EFI_SERIAL_IO_PROTOCOL_GUID, child);
  controller_ = controller;
  child_ = child;
  port_.SetArrivalListener([this] { Poll(); });
  return EFI_SUCCESS;
}

EFI_STATUS Terminal::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != controller_) return EFI_SUCCESS;
  if (child_count == 0) {
    // The controller cannot be released while the child still uses its port.
    if (child_ != nullptr) return EFI_DEVICE_ERROR;
    CloseDriverOpens(controller);
    controller_ = nullptr;
    return EFI_SUCCESS;
  }
  if (child_ == nullptr || children[0] != child_) return EFI_SUCCESS;
  // The child's open is dropped before its protocols go; if the uninstall is refused, it is put
  // back and the terminal keeps running unchanged.
  Close(controller, EFI_SERIAL_IO_PROTOCOL_GUID, child_);
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      child_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(path_), &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
      input_.TextIn(), &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, input_.TextInEx(),
      &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, output_.Protocol(), nullptr);
  if (EFI_ERROR(status)) {
    OpenByChild(controller, EFI_SERIAL_IO_PROTOCOL_GUID, child_);
    return status;
  }
  // controller_ stays set, since the call with no children still has to close the driver's opens.
  port_.SetArrivalListener(nullptr);
  input_.Close();
  serial_ = nullptr;
  child_ = nullptr;
  return EFI_SUCCESS;
}

void Terminal::Poll() {
  if (serial_ == nullptr) return;
  char chunk[64];
  for (;;) {
    UINTN size = sizeof(chunk);
    serial_->Read(serial_, &size, chunk);
    pending_.append(chunk, size);
    // A full chunk may mean more is waiting: 70 bytes come as 64 and then 6, and the short read
    // ends the loop.
    if (size < sizeof(chunk)) break;
  }
  size_t at = 0;
  while (at < pending_.size()) {
    EFI_INPUT_KEY key;
    bool has_key = false;
    // The decoder takes at least one byte of a non-empty view, so this loop always ends.
    at += DecodeTerminalKey(std::string_view(pending_).substr(at), type_, &key, &has_key);
    if (has_key) input_.Deliver({key, {0, 0}});
  }
  pending_.clear();
}

void Terminal::Send(const std::string& bytes) {
  if (serial_ == nullptr || bytes.empty()) return;
  UINTN size = bytes.size();
  // Write takes a non-const buffer and uses size for both input and output, hence the cast and the
  // local copy.
  serial_->Write(serial_, &size, const_cast<char*>(bytes.data()));
}

bool Terminal::CanShow(CHAR16 ch) const { return TerminalCanShow(ch, type_); }

void Terminal::ModeSet(TextScreen& screen) { Cleared(screen, 0); }

void Terminal::Cleared(TextScreen& screen, UINTN) {
  screen.TakeChanges();
  // Erasing the display leaves the terminal's cursor where it was, so it is sent home explicitly.
  Send(ClearEscape() + CursorEscape(0, 0));
}

void Terminal::Written(TextScreen& screen, std::u16string_view text) {
  // The text goes out directly, so the changes the screen recorded for it are taken and discarded.
  screen.TakeChanges();
  Send(EncodeTerminalText(text, type_));
}

void Terminal::AttributeSet(UINTN attribute) { Send(AttributeEscape(attribute)); }

void Terminal::CursorMoved(TextScreen& screen) {
  Send(CursorEscape(screen.CursorColumn(), screen.CursorRow()));
}

void Terminal::CursorShown(TextScreen&, bool visible) { Send(CursorVisibleEscape(visible)); }

}  // namespace emulator
