// The text input side of a keyboard or terminal: EFI_SIMPLE_TEXT_INPUT_PROTOCOL
// and EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL over one key buffer.
//
// The device's key source calls Deliver for every stroke that arrives; before
// every read and every WaitForKey check the buffer asks the source to deliver
// what is due (the poll), so keys arrive on the virtual clock whether or not
// an alarm ran. Like a real keyboard controller the buffer holds
// kKeyBufferSize strokes and drops what comes while it is full.
//
// Key notifications (RegisterKeyNotify) run from an event at TPL_CALLBACK,
// once per arriving stroke that matches: the same scan code and character,
// and the shift and toggle states when the registration marks them valid.
// The stroke stays in the buffer for whoever reads next.
//
// Strokes with neither scan code nor character (a modifier alone) reach only
// ReadKeyStrokeEx, and only after SetState turned on EFI_KEY_STATE_EXPOSED.
//
// A device whose input differs says how in TextInputBehaviour: the USB
// keyboard gives Ctrl with a letter as its control character, reports no
// modifier-only strokes (so SetState refuses EFI_KEY_STATE_EXPOSED), lights
// its LEDs when SetState sets the locks and forgets the keys it saw held on
// a Reset.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "emulator/devices/driver_support.h"
#include "uefi/protocols/simple_text_input.h"

namespace emulator {

constexpr size_t kKeyBufferSize = 32;

struct TextInputBehaviour {
  // ReadKeyStroke gives Ctrl with a letter as its control character (Ctrl+A = 0x01).
  bool control_characters = false;
  // SetState accepts EFI_KEY_STATE_EXPOSED: the device reports modifier-only strokes.
  bool partial_keys = true;
  // Told the toggle state SetState set.
  std::function<void(UINT8 toggle_state)> on_set_state;
  // Told of every Reset.
  std::function<void()> on_reset;
};

class TextInputDevice {
 public:
  explicit TextInputDevice(std::function<void()> poll, TextInputBehaviour behaviour = {});
  TextInputDevice(const TextInputDevice&) = delete;
  TextInputDevice& operator=(const TextInputDevice&) = delete;
  // Closes the events a Stop did not (the boot ended first): they would call into freed memory.
  ~TextInputDevice();

  // Creates the WaitForKey events; Close releases them and forgets the
  // buffer and the registrations (the device was stopped).
  EFI_STATUS Open();
  void Close();

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* TextIn() { return &in_.protocol; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* TextInEx() { return &in_ex_.protocol; }

  // A stroke arrived from the device.
  void Deliver(const EFI_KEY_DATA& key);
  size_t Buffered() const { return buffer_.size(); }
  UINT8 ToggleState() const { return toggle_state_; }

 private:
  struct Registration {
    UINTN id;  // the NotifyHandle; 0 once unregistered
    EFI_KEY_DATA key;
    EFI_KEY_NOTIFY_FUNCTION function;
  };

  static bool IsPartial(const EFI_KEY_DATA& key) {
    return key.Key.ScanCode == SCAN_NULL && key.Key.UnicodeChar == 0;
  }
  bool Take(bool want_partial, EFI_KEY_DATA* key);
  bool HasKey(bool want_partial);
  void Reset();
  void RunNotifications();

  static EFI_STATUS EFIAPI ResetThunk(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI ReadKeyStroke(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* key) noexcept;
  static EFI_STATUS EFIAPI ResetEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, BOOLEAN extended) noexcept;
  static EFI_STATUS EFIAPI ReadKeyStrokeEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                           EFI_KEY_DATA* key) noexcept;
  static EFI_STATUS EFIAPI SetState(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, UINT8* toggle) noexcept;
  static EFI_STATUS EFIAPI RegisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This, EFI_KEY_DATA* key,
                                             EFI_KEY_NOTIFY_FUNCTION function, VOID** handle) noexcept;
  static EFI_STATUS EFIAPI UnregisterKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* This,
                                               VOID* handle) noexcept;
  static VOID EFIAPI WaitForKeyCheck(EFI_EVENT event, VOID* context) noexcept;
  static VOID EFIAPI WaitForKeyExCheck(EFI_EVENT event, VOID* context) noexcept;
  static VOID EFIAPI NotifyEvent(EFI_EVENT event, VOID* context) noexcept;

  std::function<void()> poll_;
  TextInputBehaviour behaviour_;
  ProtocolRecord<EFI_SIMPLE_TEXT_INPUT_PROTOCOL, TextInputDevice> in_{};
  ProtocolRecord<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL, TextInputDevice> in_ex_{};
  EFI_EVENT notify_event_ = nullptr;
  std::deque<EFI_KEY_DATA> buffer_;
  std::deque<EFI_KEY_DATA> to_notify_;
  // Unregistered entries keep their place (id 0) while notifications run,
  // and are dropped by the next registration.
  std::vector<Registration> registrations_;
  UINTN next_id_ = 1;
  bool notifying_ = false;
  UINT8 toggle_state_ = EFI_TOGGLE_STATE_VALID;
};

}  // namespace emulator
