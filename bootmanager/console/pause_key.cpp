// The Pause key: pressing it halts the boot manager until the next key.
#include "console/console_variables.h"
#include "core/bds_main_sequence.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "uefi/protocols/simple_text_input.h"

namespace bootmanager {
namespace {

// Takes the Pause strokes off the input: the keyboard queues the stroke
// that raised the notification too, and while it is there the wait for the
// next key would end at once. True when another key came first (it was
// typed before the Pause and ends the pause).
bool TakePauseStrokes() {
  for (;;) {
    EFI_KEY_DATA key = {};
    if (EFI_ERROR(mConInEx->ReadKeyStrokeEx(mConInEx, &key))) return false;
    if (key.Key.ScanCode != SCAN_PAUSE || key.Key.UnicodeChar != 0) return true;
  }
}

EFI_STATUS EFIAPI PauseKeyPressed(EFI_KEY_DATA*) {
  // Key notifications run above TPL_APPLICATION, where WaitForEvent is not
  // allowed: drop to it for the wait and go back afterwards.
  EFI_TPL previous = SetTpl(TPL_APPLICATION);
  if (!TakePauseStrokes() && gST->ConIn != nullptr) {
    UINTN index = 0;
    // The key that ends the pause is left in the input for its next reader.
    gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index);
  }
  SetTpl(previous);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS RegisterPauseKey() {
  if (mConInEx == nullptr) return EFI_UNSUPPORTED;
  EFI_KEY_DATA key = {};
  key.Key.ScanCode = SCAN_PAUSE;
  VOID* notifyHandle = nullptr;
  return mConInEx->RegisterKeyNotify(mConInEx, &key, PauseKeyPressed, &notifyHandle);
}

}  // namespace bootmanager
