// The ClearScreen hook of the early main sequence: whoever clears the screen
// first (a driver, a setup screen) ends the progress display and the hotkey
// image, which would otherwise be drawn over the new screen.
#include "core/bds_main_sequence.h"
#include "hotkeys/hotkey_detection.h"
#include "lib/service_tables.h"

namespace bootmanager {

constinit EFI_TEXT_CLEAR_SCREEN mSavedClearScreen = nullptr;

EFI_STATUS EFIAPI ConOutClearScreenHook(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) {
  mProgressActive = false;
  UnhookConOutClearScreen();
  HotkeySetImageRedraw(false);
  if (mSavedClearScreen == nullptr) return EFI_UNSUPPORTED;
  return mSavedClearScreen(gST->ConOut);
}

void HookConOutClearScreen() {
  if (gST->ConOut == nullptr) return;
  mSavedClearScreen = gST->ConOut->ClearScreen;
  gST->ConOut->ClearScreen = ConOutClearScreenHook;
}

void UnhookConOutClearScreen() {
  if (gST->ConOut != nullptr && mSavedClearScreen != nullptr) gST->ConOut->ClearScreen = mSavedClearScreen;
}

}  // namespace bootmanager
