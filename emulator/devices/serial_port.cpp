/*
 * Emulates a serial port as a driver that creates a child handle with the serial protocol on an
 * ISA device. Input starts in a script sorted by time; a clock alarm for the next entry, or a
 * protocol call that needs current input, moves the due bytes into the receive queue, from which
 * Read takes them. Output goes to the transcript, or back into the receive queue in loopback. The
 * static protocol functions reach their object through the owner stored with the protocol. Script
 * and transcript survive a Stop and a later Start.
 */
#include "emulator/devices/serial_port.h"

#include <algorithm>

#include "emulator/core/platform.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "uefi/protocols/isa_io.h"

namespace emulator {
namespace {

constexpr UINT64 kDefaultBaudRate = 115200;
constexpr UINT32 kDefaultFifoDepth = 16;
constexpr UINT32 kDefaultTimeout = 1'000'000;  // microseconds
// The bits a caller may set. The others in the control mask are status bits, which GetControl
// works out and SetControl refuses.
constexpr UINT32 kSettableControl =
    EFI_SERIAL_DATA_TERMINAL_READY | EFI_SERIAL_REQUEST_TO_SEND | EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE |
    EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE | EFI_SERIAL_HARDWARE_FLOW_CONTROL_ENABLE;
constexpr UINT32 kLoopback = EFI_SERIAL_HARDWARE_LOOPBACK_ENABLE | EFI_SERIAL_SOFTWARE_LOOPBACK_ENABLE;

SERIAL_IO_MODE DefaultMode() {
  return {.ControlMask = kSettableControl | EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY |
                         EFI_SERIAL_RING_INDICATE | EFI_SERIAL_CARRIER_DETECT |
                         EFI_SERIAL_INPUT_BUFFER_EMPTY | EFI_SERIAL_OUTPUT_BUFFER_EMPTY,
          .Timeout = kDefaultTimeout,
          .BaudRate = kDefaultBaudRate,
          .ReceiveFifoDepth = kDefaultFifoDepth,
          .DataBits = 8,
          .Parity = NoParity,
          .StopBits = OneStopBit};
}

}  // namespace

// The protocol holds a pointer to mode_, so callers see a change of settings as soon as mode_ is
// assigned.
SerialPort::SerialPort(UINT32 uid) : EmulatedDriver("SerialPort"), uid_(uid), mode_(DefaultMode()) {
  serial_.protocol = {
      EFI_SERIAL_IO_PROTOCOL_REVISION, Reset, SetAttributes, SetControl, GetControl, Write, Read, &mode_};
  serial_.owner = this;
}

SerialPort::~SerialPort() {
  Uninstall();
  // The alarm's callback captures this object, so a pending one must not outlive it. The platform
  // may already be gone, in which case there is no clock to ask.
  if (Platform* platform = Platform::CurrentOrNull(); platform != nullptr && arrival_ != 0)
    platform->Clock().Cancel(arrival_);
}

// Bytes of one call share a time and keep their order. With entries at 5, 10 and 20, bytes sent
// for 10 go between 10 and 20.
void SerialPort::Send(UINT64 time, std::string_view bytes) {
  // After everything scripted for the same or an earlier time, never before a byte that has arrived.
  auto position = std::upper_bound(script_.begin() + static_cast<std::ptrdiff_t>(next_), script_.end(), time,
                                   [](UINT64 t, const Arrival& a) { return t < a.time; });
  std::vector<Arrival> added;
  for (char byte : bytes) added.push_back({time, byte});
  script_.insert(position, added.begin(), added.end());
  // The new bytes may be due before the one the alarm is set for. While the port is stopped no
  // alarm is needed, as Start sets it.
  if (port_ != nullptr) ArmArrival();
}

// Moves the bytes due by now into the receive queue. While the port is stopped they wait in the
// script, and next_ does not advance.
void SerialPort::TakeArrived() {
  if (port_ == nullptr) return;
  UINT64 now = Platform::Current().Clock().Now();
  while (next_ < script_.size() && script_[next_].time <= now) received_.push_back(script_[next_++].byte);
}

// Keeps at most one alarm, set for the first byte that has not arrived, and none once the script
// is used up.
void SerialPort::ArmArrival() {
  VirtualClock& clock = Platform::Current().Clock();
  if (arrival_ != 0) clock.Cancel(arrival_);
  arrival_ = 0;
  if (next_ == script_.size()) return;
  arrival_ = clock.At(script_[next_].time, [this] {
    // This alarm has fired, so its id is forgotten before ArmArrival could cancel it. Taking the
    // due bytes first moves next_ past them, so the new alarm is not set for the same bytes again.
    // The listener runs last and finds the bytes ready to read.
    arrival_ = 0;
    TakeArrived();
    ArmArrival();
    if (listener_) listener_();
  });
}

path_bytes::Bytes SerialPort::PathFor(const SERIAL_IO_MODE& mode) const {
  // The length field is two bytes, low byte first; the node is short enough for the high byte to
  // be 0.
  UART_DEVICE_PATH uart = {{MESSAGING_DEVICE_PATH, MSG_UART_DP, {sizeof(UART_DEVICE_PATH), 0}},
                           0,
                           mode.BaudRate,
                           static_cast<UINT8>(mode.DataBits),
                           static_cast<UINT8>(mode.Parity),
                           static_cast<UINT8>(mode.StopBits)};
  return path_bytes::AppendNode(path_bytes::View(parent_path_), &uart.Header);
}

EFI_STATUS SerialPort::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  // No remaining path or an end node is accepted. Otherwise the next node must be a UART node, but
  // its line settings are not compared.
  if (remaining != nullptr && !path_bytes::IsEndNode(remaining) &&
      (remaining->Type != MESSAGING_DEVICE_PATH || remaining->SubType != MSG_UART_DP))
    return EFI_UNSUPPORTED;
  VOID* isa = nullptr;
  // Opening as a driver also shows whether another driver holds the device. It is only a test, so
  // the open is closed again below.
  EFI_STATUS status =
      Open(controller, EFI_ISA_IO_PROTOCOL_GUID, &isa, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  const EFI_ISA_ACPI_DEVICE_ID& id = static_cast<EFI_ISA_IO_PROTOCOL*>(isa)->ResourceList->Device;
  // One object serves one controller at a time, so a port that is already started turns down
  // further matches.
  bool mine = id.HID == EisaPnpId(kPnpSerialPort) && id.UID == uid_ && controller_ == nullptr;
  Close(controller, EFI_ISA_IO_PROTOCOL_GUID, controller);
  return mine ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS SerialPort::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* isa = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_ISA_IO_PROTOCOL_GUID, &isa, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  VOID* parent = nullptr;
  status =
      Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &parent, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) {
    CloseDriverOpens(controller);
    return status;
  }
  // The parent's path is kept because SetAttributes builds a new child path from it later.
  parent_path_ = path_bytes::Copy(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent));
  mode_ = DefaultMode();
  control_ = 0;
  port_path_ = PathFor(mode_);
  EFI_HANDLE child = nullptr;
  status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
      &child, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(port_path_), &EFI_SERIAL_IO_PROTOCOL_GUID,
      &serial_.protocol, nullptr);
  if (EFI_ERROR(status)) {
    CloseDriverOpens(controller);
    return status;
  }
  // Records the child as a user of the parent's ISA protocol, which is how the firmware core finds
  // the children of a bus driver when it disconnects.
  OpenByChild(controller, EFI_ISA_IO_PROTOCOL_GUID, child);
  controller_ = controller;
  port_ = child;
  // Needs port_ to be set, as TakeArrived does nothing without it. Bytes whose time passed while
  // the port was stopped are still in the script.
  ArmArrival();
  return EFI_SUCCESS;
}

// Works in two steps, as UEFI stops a bus driver: a call that lists the child removes it, then a
// call with no children releases the controller. The second is refused while the child still
// exists.
EFI_STATUS SerialPort::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != controller_) return EFI_SUCCESS;
  if (child_count == 0) {
    if (port_ != nullptr) return EFI_DEVICE_ERROR;
    CloseDriverOpens(controller);
    controller_ = nullptr;
    return EFI_SUCCESS;
  }
  if (port_ == nullptr || children[0] != port_) return EFI_SUCCESS;
  // The child's open is closed before its protocols are removed, and restored if the removal
  // fails, so that a failed Stop leaves the port running as before.
  Close(controller, EFI_ISA_IO_PROTOCOL_GUID, port_);
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      port_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(port_path_), &EFI_SERIAL_IO_PROTOCOL_GUID,
      &serial_.protocol, nullptr);
  if (EFI_ERROR(status)) {
    OpenByChild(controller, EFI_ISA_IO_PROTOCOL_GUID, port_);
    return status;
  }
  // Bytes not yet arrived stay scripted for the next Start; those that arrived but were not read
  // are dropped.
  if (arrival_ != 0) Platform::Current().Clock().Cancel(arrival_);
  arrival_ = 0;
  port_ = nullptr;
  received_.clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialPort::Reset(EFI_SERIAL_IO_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SerialPort* port = OwnerOf<SerialPort>(This);
  // Bytes already due are taken first so that they are discarded too, and do not turn up after the
  // reset. The line settings stay as they are.
  port->TakeArrived();
  port->received_.clear();
  port->control_ = 0;
  return EFI_SUCCESS;
}

// Builds the new settings in a copy, so a refused request changes nothing. The baud rate must
// divide 115200: 9600 goes in 12 times, while 50000 leaves a remainder and is refused. One and a
// half stop bits need five data bits, two need six or more.
EFI_STATUS EFIAPI SerialPort::SetAttributes(EFI_SERIAL_IO_PROTOCOL* This, UINT64 baud_rate, UINT32 fifo_depth,
                                            UINT32 timeout, EFI_PARITY_TYPE parity, UINT8 data_bits,
                                            EFI_STOP_BITS_TYPE stop_bits) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SerialPort* port = OwnerOf<SerialPort>(This);
  // Zero asks for the device's default of each setting.
  SERIAL_IO_MODE mode = port->mode_;
  mode.BaudRate = baud_rate == 0 ? kDefaultBaudRate : baud_rate;
  mode.ReceiveFifoDepth = fifo_depth == 0 ? kDefaultFifoDepth : fifo_depth;
  mode.Timeout = timeout == 0 ? kDefaultTimeout : timeout;
  mode.Parity = parity == DefaultParity ? NoParity : parity;
  mode.DataBits = data_bits == 0 ? 8 : data_bits;
  mode.StopBits = stop_bits == DefaultStopBits ? OneStopBit : stop_bits;
  // What a 16550 can do.
  if (mode.BaudRate > kDefaultBaudRate || 115200 % mode.BaudRate != 0 ||
      mode.ReceiveFifoDepth > kDefaultFifoDepth || mode.Timeout > 100'000'000 || mode.Parity > SpaceParity ||
      mode.DataBits < 5 || mode.DataBits > 8 || mode.StopBits > TwoStopBits ||
      (mode.DataBits == 5 && mode.StopBits == TwoStopBits) ||
      (mode.DataBits > 5 && mode.StopBits == OneFiveStopBits))
    return EFI_INVALID_PARAMETER;
  // Only these four settings appear in the Uart node, so a new timeout or FIFO depth leaves the
  // device path alone.
  bool line_changed = mode.BaudRate != port->mode_.BaudRate || mode.Parity != port->mode_.Parity ||
                      mode.DataBits != port->mode_.DataBits || mode.StopBits != port->mode_.StopBits;
  if (line_changed && port->port_ != nullptr) {
    path_bytes::Bytes path = port->PathFor(mode);
    EFI_STATUS status = emulator::BootServices()->ReinstallProtocolInterface(
        port->port_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(port->port_path_),
        path_bytes::View(path));
    // A failed reinstall returns before the settings or the stored path change, so both still
    // match the installed path.
    if (EFI_ERROR(status)) return status;
    port->retired_paths_.push_back(std::move(port->port_path_));
    port->port_path_ = std::move(path);
  }
  port->mode_ = mode;
  return EFI_SUCCESS;
}

// Replaces the whole set: a settable bit missing from the argument is cleared, and one bit outside
// the set refuses the request.
EFI_STATUS EFIAPI SerialPort::SetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32 control) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  if ((control & ~kSettableControl) != 0) return EFI_UNSUPPORTED;
  OwnerOf<SerialPort>(This)->control_ = control;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialPort::GetControl(EFI_SERIAL_IO_PROTOCOL* This, UINT32* control) noexcept {
  if (This == nullptr || control == nullptr) return EFI_INVALID_PARAMETER;
  SerialPort* port = OwnerOf<SerialPort>(This);
  // Brings the queue up to date, so that the input-empty bit tells what a Read at this moment
  // would find.
  port->TakeArrived();
  // The other end is always there and ready.
  UINT32 bits = port->control_ | EFI_SERIAL_CLEAR_TO_SEND | EFI_SERIAL_DATA_SET_READY |
                EFI_SERIAL_CARRIER_DETECT | EFI_SERIAL_OUTPUT_BUFFER_EMPTY;
  if (port->received_.empty()) bits |= EFI_SERIAL_INPUT_BUFFER_EMPTY;
  *control = bits;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SerialPort::Write(EFI_SERIAL_IO_PROTOCOL* This, UINTN* size, VOID* buffer) noexcept {
  if (This == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  if (*size == 0) return EFI_SUCCESS;
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  SerialPort* port = OwnerOf<SerialPort>(This);
  std::string_view bytes(static_cast<const char*>(buffer), *size);
  if ((port->control_ & kLoopback) != 0) {
    // Bytes due by now came before this write, so they enter the queue first. Looped-back bytes do
    // not reach the transcript.
    port->TakeArrived();
    port->received_.insert(port->received_.end(), bytes.begin(), bytes.end());
  } else {
    port->transcript_.append(bytes);
  }
  return EFI_SUCCESS;
}

// Does not wait for input. With three bytes in the queue, a request for four copies three, sets
// the size to 3 and returns EFI_TIMEOUT.
EFI_STATUS EFIAPI SerialPort::Read(EFI_SERIAL_IO_PROTOCOL* This, UINTN* size, VOID* buffer) noexcept {
  if (This == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  if (*size == 0) return EFI_SUCCESS;
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  SerialPort* port = OwnerOf<SerialPort>(This);
  port->TakeArrived();
  auto* out = static_cast<char*>(buffer);
  UINTN wanted = *size;
  UINTN count = 0;
  while (count < wanted && !port->received_.empty()) {
    out[count++] = port->received_.front();
    port->received_.pop_front();
  }
  *size = count;
  return count == wanted ? EFI_SUCCESS : EFI_TIMEOUT;
}

}  // namespace emulator
