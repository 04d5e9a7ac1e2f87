/*
 * Runs a scripted keyboard as a driver on one ISA controller at a time. Start publishes the text
 * input protocols and arms a clock alarm for the next scripted stroke. Strokes then reach input_
 * from that alarm or from Poll, the callback given to input_, and both take them from the same
 * script. controller_ is set once Start has succeeded and cleared at the end of Stop.
 */
#include "emulator/devices/ps2_keyboard.h"

#include <vector>

#include "emulator/core/platform.h"
#include "emulator/devices/lpc_isa_bus.h"
#include "uefi/protocols/isa_io.h"

namespace emulator {

Ps2Keyboard::Ps2Keyboard(KeyScript& keys, UINT32 uid)
    : EmulatedDriver("Ps2Keyboard"), keys_(keys), uid_(uid), input_([this] { Poll(); }) {}

// The listener and the alarm both capture this, so neither may outlive the object. The platform
// can already be gone here, hence CurrentOrNull.
Ps2Keyboard::~Ps2Keyboard() {
  Uninstall();
  keys_.SetListener(nullptr);
  if (Platform* platform = Platform::CurrentOrNull(); platform != nullptr && arrival_ != 0)
    platform->Clock().Cancel(arrival_);
}

EFI_STATUS Ps2Keyboard::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* isa = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_ISA_IO_PROTOCOL_GUID, &isa, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  const EFI_ISA_ACPI_DEVICE_ID& id = static_cast<EFI_ISA_IO_PROTOCOL*>(isa)->ResourceList->Device;
  // Evaluated before Close, as id refers into the protocol's resource list. Once running on a
  // controller, the driver turns down further ones.
  bool mine = id.HID == EisaPnpId(kPnpPs2Keyboard) && id.UID == uid_ && controller_ == nullptr;
  Close(controller, EFI_ISA_IO_PROTOCOL_GUID, controller);
  return mine ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS Ps2Keyboard::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* isa = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_ISA_IO_PROTOCOL_GUID, &isa, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  status = input_.Open();
  if (!EFI_ERROR(status)) {
    EFI_HANDLE handle = controller;
    status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
        &handle, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, input_.TextIn(),
        &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, input_.TextInEx(), nullptr);
    if (EFI_ERROR(status)) input_.Close();
  }
  if (EFI_ERROR(status)) {
    CloseDriverOpens(controller);
    return status;
  }
  // Set before the alarm is armed: Poll and the alarm's callback deliver nothing while it is null.
  controller_ = controller;
  keys_.SetListener([this] { ArmArrival(); });
  ArmArrival();
  return EFI_SUCCESS;
}

EFI_STATUS Ps2Keyboard::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != controller_) return EFI_SUCCESS;
  // Comes first so that a refusal leaves the listener, alarm and opens in place and the keyboard
  // still running.
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      controller, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, input_.TextIn(),
      &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, input_.TextInEx(), nullptr);
  if (EFI_ERROR(status)) return status;
  keys_.SetListener(nullptr);
  if (arrival_ != 0) Platform::Current().Clock().Cancel(arrival_);
  arrival_ = 0;
  input_.Close();
  CloseDriverOpens(controller);
  controller_ = nullptr;
  return EFI_SUCCESS;
}

void Ps2Keyboard::Poll() {
  if (controller_ == nullptr) return;
  UINT64 now = Platform::Current().Clock().Now();
  while (auto key = keys_.TakeDue(now)) input_.Deliver(*key);
}

// Keeps at most one alarm, for the script's next stroke; arrival_ is 0 when none is armed. With
// strokes at 100, 100 and 250, the alarm at 100 takes two, arms 250, then delivers the two.
void Ps2Keyboard::ArmArrival() {
  VirtualClock& clock = Platform::Current().Clock();
  if (arrival_ != 0) clock.Cancel(arrival_);
  arrival_ = 0;
  auto next = keys_.NextTime();
  if (!next) return;
  arrival_ = clock.At(*next, [this] {
    // This alarm has fired, so its id is dropped before ArmArrival would cancel it.
    arrival_ = 0;
    if (controller_ == nullptr) return;
    // The strokes due now are taken and the next arrival armed before they
    // are delivered: a key notification may wait for that next stroke.
    std::vector<EFI_KEY_DATA> due;
    while (auto key = keys_.TakeDue(Platform::Current().Clock().Now())) due.push_back(*key);
    ArmArrival();
    for (const EFI_KEY_DATA& key : due) input_.Deliver(key);
  });
}

}  // namespace emulator
