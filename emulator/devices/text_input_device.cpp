/*
 * Queues key strokes from a device and serves them through the two firmware text input protocols,
 * which share one buffer. Deliver puts strokes in; HasKey and Take first call poll_, so the source
 * can deliver what is waiting, and then look at the buffer. Matching strokes are also copied to
 * to_notify_, which an event drains by calling the registered functions. Open must succeed before
 * the protocols are published, because it fills in their wait events, and Close empties the queues
 * and registrations again.
 */
#include "emulator/devices/text_input_device.h"

#include <algorithm>

#include "emulator/devices/key_notify_match.h"

namespace emulator {

TextInputDevice::TextInputDevice(std::function<void()> poll, TextInputBehaviour behaviour)
    : poll_(std::move(poll)), behaviour_(std::move(behaviour)) {
  in_.protocol.Reset = ResetThunk;
  in_.protocol.ReadKeyStroke = ReadKeyStroke;
  // The owner stored beside each protocol lets the static entry points get from This back to the
  // device.
  in_.owner = this;
  in_ex_.protocol.Reset = ResetEx;
  in_ex_.protocol.ReadKeyStrokeEx = ReadKeyStrokeEx;
  in_ex_.protocol.SetState = SetState;
  in_ex_.protocol.RegisterKeyNotify = RegisterKeyNotify;
  in_ex_.protocol.UnregisterKeyNotify = UnregisterKeyNotify;
  in_ex_.owner = this;
}

TextInputDevice::~TextInputDevice() {
  CloseEventsLeftOpen({in_.protocol.WaitForKey, in_ex_.protocol.WaitForKeyEx, notify_event_});
}

// The wait events are of the NOTIFY_WAIT kind: their check functions run when someone waits on or
// checks them, which is when the source gets polled.
EFI_STATUS TextInputDevice::Open() {
  EFI_BOOT_SERVICES* bs = emulator::BootServices();
  EFI_STATUS status =
      bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyCheck, this, &in_.protocol.WaitForKey);
  if (EFI_ERROR(status)) return status;
  status =
      bs->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitForKeyExCheck, this, &in_ex_.protocol.WaitForKeyEx);
  if (!EFI_ERROR(status))
    status = bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, NotifyEvent, this, &notify_event_);
  // Close skips events that are still null, so it can undo a partly finished Open.
  if (EFI_ERROR(status)) Close();
  return status;
}

void TextInputDevice::Close() {
  EFI_BOOT_SERVICES* bs = emulator::BootServices();
  // Walks the addresses of the fields so that each is also set to null; a later Close or the
  // destructor then finds nothing to close twice.
  for (EFI_EVENT* event : {&in_.protocol.WaitForKey, &in_ex_.protocol.WaitForKeyEx, &notify_event_}) {
    if (*event != nullptr) bs->CloseEvent(*event);
    *event = nullptr;
  }
  buffer_.clear();
  to_notify_.clear();
  registrations_.clear();
}

void TextInputDevice::Deliver(const EFI_KEY_DATA& arrived) {
  EFI_KEY_DATA key = arrived;
  // A stroke that carries a toggle state changes the device's locks, as pressing Caps Lock does.
  if ((key.KeyState.KeyToggleState & EFI_TOGGLE_STATE_VALID) != 0)
    toggle_state_ = static_cast<UINT8>(key.KeyState.KeyToggleState | (toggle_state_ & EFI_KEY_STATE_EXPOSED));
  // The shift state is marked valid even when the source gave none, so a terminal's {0, 0} reads
  // as "no modifiers pressed".
  key.KeyState.KeyShiftState |= EFI_SHIFT_STATE_VALID;
  key.KeyState.KeyToggleState = toggle_state_;
  // A full buffer loses the stroke for readers only; notifications below still see it.
  if (buffer_.size() < kKeyBufferSize) buffer_.push_back(key);
  // The event is null outside Open and Close, and then nobody can be notified.
  if (notify_event_ == nullptr) return;
  bool wanted = std::any_of(registrations_.begin(), registrations_.end(),
                            [&](const Registration& r) { return r.id != 0 && KeyNotifyMatches(r.key, key); });
  if (!wanted) return;
  // The functions are not called here: they run from the event, whatever level Deliver was called
  // at. One signal may cover several strokes, since RunNotifications empties the queue.
  to_notify_.push_back(key);
  emulator::BootServices()->SignalEvent(notify_event_);
}

// Looks without removing: modifier-only strokes are skipped but stay in the buffer, unlike in
// Take, which discards them for a reader that does not want them.
bool TextInputDevice::HasKey(bool want_partial) {
  poll_();
  for (const auto& key : buffer_)
    if (want_partial || !IsPartial(key)) return true;
  return false;
}

bool TextInputDevice::Take(bool want_partial, EFI_KEY_DATA* key) {
  poll_();
  while (!buffer_.empty()) {
    EFI_KEY_DATA front = buffer_.front();
    buffer_.pop_front();
    if (!want_partial && IsPartial(front)) continue;  // a modifier alone is no key for this reader
    *key = front;
    return true;
  }
  return false;
}

// Lock states and registrations survive a reset; only strokes are dropped.
void TextInputDevice::Reset() {
  poll_();  // what has arrived by now is dropped with the rest
  buffer_.clear();
  to_notify_.clear();
  if (behaviour_.on_reset) behaviour_.on_reset();
}

void TextInputDevice::RunNotifications() {
  // A notification function may wait for keys, register or unregister: take
  // one stroke at a time and walk the registrations by index.
  while (!to_notify_.empty()) {
    EFI_KEY_DATA key = to_notify_.front();
    to_notify_.pop_front();
    // While this is set, RegisterKeyNotify does not compact the list, which would shift entries
    // under the index below.
    notifying_ = true;
    // The size is read on each pass, so an entry added by a running function is considered for
    // this same stroke.
    for (size_t i = 0; i < registrations_.size(); ++i) {
      // Copied because the function may register another key, and growing the vector would
      // invalidate a reference.
      Registration r = registrations_[i];
      if (r.id == 0 || !KeyNotifyMatches(r.key, key)) continue;
      // Each function gets its own copy, so changes it makes do not reach the next one.
      EFI_KEY_DATA copy = key;
      r.function(&copy);
    }
    notifying_ = false;
  }
}

EFI_STATUS EFIAPI TextInputDevice::ResetThunk(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  OwnerOf<TextInputDevice>(This)->Reset();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInputDevice::ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This,
                                                 EFI_INPUT_KEY* key) noexcept {
  if (This == nullptr || key == nullptr) return EFI_INVALID_PARAMETER;
  TextInputDevice* device = OwnerOf<TextInputDevice>(This);
  EFI_KEY_DATA data;
  if (!device->Take(false, &data)) return EFI_NOT_READY;
  CHAR16 c = data.Key.UnicodeChar;
  bool control = (data.KeyState.KeyShiftState & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0;
  // Setting bit 0x20 folds upper case to lower: 'A' (0x41) becomes 0x61 and then 1, and 'z'
  // becomes 26. ReadKeyStrokeEx does not do this; its readers get the letter together with the
  // shift state.
  if (device->behaviour_.control_characters && control &&
      ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
    data.Key.UnicodeChar = static_cast<CHAR16>((c | 0x20) - u'a' + 1);
  *key = data.Key;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInputDevice::ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  OwnerOf<TextInputDevice>(This)->Reset();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInputDevice::ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                   EFI_KEY_DATA* key) noexcept {
  if (This == nullptr || key == nullptr) return EFI_INVALID_PARAMETER;
  TextInputDevice* device = OwnerOf<TextInputDevice>(This);
  // Without the exposed bit, Take discards modifier-only strokes, just as for ReadKeyStroke.
  bool exposed = (device->toggle_state_ & EFI_KEY_STATE_EXPOSED) != 0;
  return device->Take(exposed, key) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS EFIAPI TextInputDevice::SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, UINT8* toggle) noexcept {
  if (This == nullptr || toggle == nullptr) return EFI_INVALID_PARAMETER;
  if ((*toggle & EFI_TOGGLE_STATE_VALID) == 0) return EFI_UNSUPPORTED;
  TextInputDevice* device = OwnerOf<TextInputDevice>(This);
  UINT8 settable =
      EFI_TOGGLE_STATE_VALID | EFI_SCROLL_LOCK_ACTIVE | EFI_NUM_LOCK_ACTIVE | EFI_CAPS_LOCK_ACTIVE;
  if (device->behaviour_.partial_keys) settable |= EFI_KEY_STATE_EXPOSED;
  // Unsupported bits are refused before anything is stored, so a failed call leaves the state as
  // it was.
  if ((*toggle & ~settable) != 0) return EFI_UNSUPPORTED;
  // The whole state is replaced, so leaving out EFI_KEY_STATE_EXPOSED turns that mode off.
  device->toggle_state_ = *toggle;
  if (device->behaviour_.on_set_state) device->behaviour_.on_set_state(*toggle);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInputDevice::RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                     EFI_KEY_DATA* key, EFI_KEY_NOTIFY_FUNCTION function,
                                                     VOID** handle) noexcept {
  if (This == nullptr || key == nullptr || function == nullptr || handle == nullptr)
    return EFI_INVALID_PARAMETER;
  TextInputDevice* device = OwnerOf<TextInputDevice>(This);
  auto& list = device->registrations_;
  for (const auto& r : list) {
    // The same function for the same key is registered once; its handle is given again.
    if (r.id != 0 && r.function == function && r.key.Key.ScanCode == key->Key.ScanCode &&
        r.key.Key.UnicodeChar == key->Key.UnicodeChar &&
        r.key.KeyState.KeyShiftState == key->KeyState.KeyShiftState &&
        r.key.KeyState.KeyToggleState == key->KeyState.KeyToggleState) {
      *handle = reinterpret_cast<VOID*>(r.id);
      return EFI_SUCCESS;
    }
  }
  // Dropping dead entries is put off while notifications run; a later registration made outside
  // them does it.
  if (!device->notifying_)
    list.erase(std::remove_if(list.begin(), list.end(), [](const Registration& r) { return r.id == 0; }),
               list.end());
  // Numbering starts at 1 because 0 marks an unregistered entry and a null handle is refused.
  UINTN id = device->next_id_++;
  list.push_back({id, *key, function});
  *handle = reinterpret_cast<VOID*>(id);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextInputDevice::UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                                       VOID* handle) noexcept {
  if (This == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  for (auto& r : OwnerOf<TextInputDevice>(This)->registrations_) {
    if (r.id != 0 && r.id == reinterpret_cast<UINTN>(handle)) {
      // The entry is only marked, never erased here, so a notification function can unregister
      // itself or another during the walk. A second call with the same handle finds no match and
      // gets EFI_INVALID_PARAMETER.
      r.id = 0;
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

VOID EFIAPI TextInputDevice::WaitForKeyCheck(EFI_EVENT event, VOID* context) noexcept {
  // Signalling the event from its own check function is what completes the wait; without a key it
  // stays unsignalled and is checked again later.
  if (static_cast<TextInputDevice*>(context)->HasKey(false)) emulator::BootServices()->SignalEvent(event);
}

VOID EFIAPI TextInputDevice::WaitForKeyExCheck(EFI_EVENT event, VOID* context) noexcept {
  auto* device = static_cast<TextInputDevice*>(context);
  // Uses the same exposed test as ReadKeyStrokeEx, so a wait does not end for a stroke that the
  // read would then discard.
  if (device->HasKey((device->toggle_state_ & EFI_KEY_STATE_EXPOSED) != 0))
    emulator::BootServices()->SignalEvent(event);
}

VOID EFIAPI TextInputDevice::NotifyEvent(EFI_EVENT, VOID* context) noexcept {
  static_cast<TextInputDevice*>(context)->RunNotifications();
}

}  // namespace emulator
