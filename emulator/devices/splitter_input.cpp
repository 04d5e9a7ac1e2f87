/*
 * Merges the keys of several text input devices into one pair of protocols. CreateVirtualHandle
 * must succeed first, because Supported refuses devices while there is no virtual handle; Start
 * then adds a device to devices_ and Stop takes it off. The static protocol functions find the
 * splitter through the record around This and walk devices_ in joining order. Registrations and
 * the last toggle state are kept here too, so that a later device can be given them.
 */
#include "emulator/devices/splitter_input.h"

#include <algorithm>

#include "uefi/protocols/console_device.h"

namespace emulator {

SplitterInput::SplitterInput()
    : SplitterDriver("ConSplitterIn", EFI_CONSOLE_IN_DEVICE_GUID, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID) {
  // The owner stored with each protocol is how the static functions get from This back to the
  // splitter. The wait events stay null until CreateVirtualHandle makes them.
  in_.protocol.Reset = Reset;
  in_.protocol.ReadKeyStroke = ReadKeyStroke;
  in_.owner = this;
  in_ex_.protocol.Reset = ResetEx;
  in_ex_.protocol.ReadKeyStrokeEx = ReadKeyStrokeEx;
  in_ex_.protocol.SetState = SetState;
  in_ex_.protocol.RegisterKeyNotify = RegisterKeyNotify;
  in_ex_.protocol.UnregisterKeyNotify = UnregisterKeyNotify;
  in_ex_.owner = this;
}

EFI_STATUS SplitterInput::CreateVirtualHandle() {
  if (VirtualHandle() != nullptr) return EFI_ALREADY_STARTED;
  // Below the devices' TPL_NOTIFY: the check runs the devices' own checks, which cannot run at its level.
  EFI_BOOT_SERVICES* bs = emulator::BootServices();
  // Both events must exist before the protocols are installed, as callers read them straight from
  // the interface. If a later step fails, the destructor still finds the events in the records.
  EFI_STATUS status =
      bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, WaitForKeyCheck, this, &in_.protocol.WaitForKey);
  if (EFI_ERROR(status)) return status;
  status =
      bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_CALLBACK, WaitForKeyExCheck, this, &in_ex_.protocol.WaitForKeyEx);
  if (EFI_ERROR(status)) return status;
  return virtual_.Install({{&EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &in_.protocol},
                           {&EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &in_ex_.protocol}});
}

SplitterInput::~SplitterInput() {
  // Comes first, while devices_ and this class's Stop still exist; from a base destructor a
  // virtual call would no longer reach them.
  Uninstall();
  CloseEventsLeftOpen({in_.protocol.WaitForKey, in_ex_.protocol.WaitForKeyEx});
}

std::vector<EFI_HANDLE> SplitterInput::Devices() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& d : devices_) handles.push_back(d.handle);
  return handles;
}

EFI_STATUS SplitterInput::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* in = nullptr;
  EFI_STATUS status = Join(controller, &in);
  if (EFI_ERROR(status)) return status;
  VOID* in_ex = nullptr;
  // Input-ex is optional: without it the device still joins and is read through its plain text
  // input.
  if (EFI_ERROR(Open(controller, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &in_ex, VirtualHandle(),
                     EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER)))
    in_ex = nullptr;
  Device device{controller, static_cast<EFI_SIMPLE_TEXT_INPUT_PROTOCOL*>(in),
                static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(in_ex)};
  devices_.push_back(device);
  // Zero can stand for "none set" because SetState stores only values with the valid bit. The
  // device gets a copy, so it cannot write to toggle_state_.
  if (device.in_ex != nullptr && toggle_state_ != 0) {
    UINT8 toggle = toggle_state_;
    device.in_ex->SetState(device.in_ex, &toggle);
  }
  for (auto& registration : registrations_) RegisterOn(registration, device);
  return EFI_SUCCESS;
}

EFI_STATUS SplitterInput::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it =
      std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.handle == controller; });
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (it == devices_.end()) return EFI_SUCCESS;
  // Notifications come off while the device's interface is still open, so this must precede Leave.
  // For a match in_ex is not null, because RegisterOn lists only devices that have it.
  for (auto& registration : registrations_) {
    auto& list = registration.on_devices;
    for (auto r = list.begin(); r != list.end();) {
      if (r->device == controller) {
        it->in_ex->UnregisterKeyNotify(it->in_ex, r->handle);
        r = list.erase(r);
      } else {
        ++r;
      }
    }
  }
  Leave(controller);
  devices_.erase(it);
  return EFI_SUCCESS;
}

// Used from both sides: a new registration goes to the devices present, and a new device gets the
// registrations made so far. A device that refuses is just not listed, so Stop and
// UnregisterKeyNotify have nothing to undo there.
void SplitterInput::RegisterOn(Registration& registration, const Device& device) {
  if (device.in_ex == nullptr) return;
  EFI_KEY_DATA key = registration.key;
  VOID* handle = nullptr;
  if (!EFI_ERROR(device.in_ex->RegisterKeyNotify(device.in_ex, &key, registration.function, &handle)))
    registration.on_devices.push_back({device.handle, handle});
}

bool SplitterInput::AnyKey(bool ex) {
  EFI_BOOT_SERVICES* bs = emulator::BootServices();
  // By index: a device's check may run code that changes the list.
  for (size_t i = 0; i < devices_.size(); ++i) {
    const Device& d = devices_[i];
    EFI_EVENT event = ex && d.in_ex != nullptr ? d.in_ex->WaitForKeyEx : d.in->WaitForKey;
    if (bs->CheckEvent(event) == EFI_SUCCESS) return true;
  }
  return false;
}

EFI_STATUS EFIAPI SplitterInput::Reset(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN extended) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS result = EFI_SUCCESS;
  for (const Device& d : OwnerOf<SplitterInput>(This)->devices_) {
    EFI_STATUS status = d.in->Reset(d.in, extended);
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  }
  return result;
}

EFI_STATUS EFIAPI SplitterInput::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                               EFI_INPUT_KEY* key) noexcept {
  if (This == nullptr || key == nullptr) return EFI_INVALID_PARAMETER;
  SplitterInput* splitter = OwnerOf<SplitterInput>(This);
  // Any answer but success, a device error included, moves on to the next device; without devices
  // the caller gets EFI_NOT_READY.
  for (size_t i = 0; i < splitter->devices_.size(); ++i) {
    const Device& d = splitter->devices_[i];
    if (d.in->ReadKeyStroke(d.in, key) == EFI_SUCCESS) return EFI_SUCCESS;
  }
  return EFI_NOT_READY;
}

EFI_STATUS EFIAPI SplitterInput::ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN extended) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SplitterInput* splitter = OwnerOf<SplitterInput>(This);
  return Reset(&splitter->in_.protocol, extended);
}

EFI_STATUS EFIAPI SplitterInput::ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                 EFI_KEY_DATA* key) noexcept {
  if (This == nullptr || key == nullptr) return EFI_INVALID_PARAMETER;
  SplitterInput* splitter = OwnerOf<SplitterInput>(This);
  for (size_t i = 0; i < splitter->devices_.size(); ++i) {
    const Device& d = splitter->devices_[i];
    if (d.in_ex != nullptr) {
      if (d.in_ex->ReadKeyStrokeEx(d.in_ex, key) == EFI_SUCCESS) return EFI_SUCCESS;
    } else if (d.in->ReadKeyStroke(d.in, &key->Key) == EFI_SUCCESS) {
      key->KeyState = {0, 0};  // a device without input-ex knows no shift or toggle state
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_READY;
}

EFI_STATUS EFIAPI SplitterInput::SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, UINT8* toggle) noexcept {
  if (This == nullptr || toggle == nullptr) return EFI_INVALID_PARAMETER;
  if ((*toggle & EFI_TOGGLE_STATE_VALID) == 0) return EFI_UNSUPPORTED;
  SplitterInput* splitter = OwnerOf<SplitterInput>(This);
  EFI_STATUS result = EFI_SUCCESS;
  for (const Device& d : splitter->devices_) {
    if (d.in_ex == nullptr) continue;
    UINT8 state = *toggle;
    EFI_STATUS status = d.in_ex->SetState(d.in_ex, &state);
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  }
  // Kept only when no device failed. With no devices it is kept too, and the first to join with
  // input-ex gets it. For example 0x84 (valid bit 0x80 plus caps lock 0x04) passes the check
  // above, while 0x04 alone is refused.
  if (!EFI_ERROR(result)) splitter->toggle_state_ = *toggle;
  return result;
}

EFI_STATUS EFIAPI SplitterInput::RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* key,
                                                   EFI_KEY_NOTIFY_FUNCTION function, VOID** handle) noexcept {
  if (This == nullptr || key == nullptr || function == nullptr || handle == nullptr)
    return EFI_INVALID_PARAMETER;
  SplitterInput* splitter = OwnerOf<SplitterInput>(This);
  // Stored first, so that RegisterOn can fill its on_devices list in place. Ids count up from 1
  // and are not reused, so the handle given out is not null and a stale one is not found.
  splitter->registrations_.push_back({splitter->next_id_++, *key, function, {}});
  Registration& registration = splitter->registrations_.back();
  for (const Device& d : splitter->devices_) splitter->RegisterOn(registration, d);
  *handle = reinterpret_cast<VOID*>(registration.id);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SplitterInput::UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                     VOID* handle) noexcept {
  if (This == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  SplitterInput* splitter = OwnerOf<SplitterInput>(This);
  auto& list = splitter->registrations_;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Registration& r) { return r.id == reinterpret_cast<UINTN>(handle); });
  if (it == list.end()) return EFI_INVALID_PARAMETER;
  // on_devices holds handles, not interfaces, so each device is looked up again. The registration
  // is erased after the loop, which still reads it.
  for (const auto& on : it->on_devices) {
    for (const Device& d : splitter->devices_)
      if (d.handle == on.device && d.in_ex != nullptr) d.in_ex->UnregisterKeyNotify(d.in_ex, on.handle);
  }
  list.erase(it);
  return EFI_SUCCESS;
}

// Runs when the event is checked or waited on: signalling it here is what makes that check
// succeed, and leaving it alone means no key yet.
VOID EFIAPI SplitterInput::WaitForKeyCheck(EFI_EVENT event, VOID* context) noexcept {
  if (static_cast<SplitterInput*>(context)->AnyKey(false)) emulator::BootServices()->SignalEvent(event);
}

VOID EFIAPI SplitterInput::WaitForKeyExCheck(EFI_EVENT event, VOID* context) noexcept {
  if (static_cast<SplitterInput*>(context)->AnyKey(true)) emulator::BootServices()->SignalEvent(event);
}

}  // namespace emulator
