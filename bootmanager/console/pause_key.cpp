// The Pause key: pressing it halts the boot manager until the next key.
#include "console/console_variables.h"
#include "core/bds_main_sequence.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "uefi/protocols/simple_text_input.h"

namespace bootmanager {
namespace {

EFI_STATUS EFIAPI PauseKeyPressed(EFI_KEY_DATA*) {
  // Key notifications run above TPL_APPLICATION, where WaitForEvent is not
  // allowed: drop to it for the wait and go back afterwards.
  EFI_TPL previous = SetTpl(TPL_APPLICATION);
  if (gST->ConIn != nullptr) {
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
