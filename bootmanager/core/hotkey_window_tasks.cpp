// DisplayHotKey (milestone 8) and HotkeyDetect (milestone 9): the hotkey
// prompt and the window of "Timeout" seconds in which the user may press a
// hotkey.
#include "core/bds_entry.h"
#include "core/bds_main_sequence.h"
#include "core/security_diagnostic_tasks.h"
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_detection.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"

namespace bootmanager {
namespace {

// "Timeout" 0xFFFF: wait for the user.
constexpr UINT16 kWaitForUser = 0xFFFF;
constexpr UINT64 kTicksPerSecond = 10000000;  // 100-ns units

// The window without end: it lasts until a key arrives (a hotkey is taken
// as usual, any other key just ends it). Without a keyboard, or with a
// hotkey already taken, there is nothing to wait for.
void WaitForUser() {
  if (mConInEx == nullptr || AnyHotkeyTaken()) return;
  // Any answer but "not yet" ends the wait: an event that cannot be checked
  // would otherwise hold the boot here for good.
  while (gBS->CheckEvent(mConInEx->WaitForKeyEx) == EFI_NOT_READY) {
  }
  HotkeyPoll(mConInEx);
}

}  // namespace

EFI_STATUS DisplayHotKey(VOID*, UINT32) {
  if (IsFastBoot() == 0 && mHotkeysEnabled) HotkeyDisplay();
  return EFI_SUCCESS;
}

EFI_STATUS HotkeyDetect(VOID*, UINT32) {
  if (!mHotkeysEnabled) return EFI_SUCCESS;
  HotkeyPoll(mConInEx);
  if (mTimeout == 0) return EFI_SUCCESS;
  if (mTimeout == kWaitForUser) {
    WaitForUser();
    return EFI_SUCCESS;
  }
  // A busy poll: the hotkey window is all that happens meanwhile.
  return PollUntilTimeout(mTimeout * kTicksPerSecond, [] { HotkeyPoll(mConInEx); });
}

}  // namespace bootmanager
