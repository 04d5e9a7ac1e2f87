// The BDS phase as one fixed sequence of steps ending in the boot loop.
#pragma once

#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"
#include "uefi/uefi.h"

namespace bootmanager {

// State of the main sequence (one thread, no locks).
// Console input of every hotkey poll; null when the console-in handle has none.
extern EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* mConInEx;
// Whether hotkeys are polled and launched during this boot.
extern BOOLEAN mHotkeysEnabled;
// While TRUE progress reports are drawn; cleared by the first screen clear.
extern BOOLEAN mProgressActive;
// The console output's ClearScreen before ConOutClearScreenHook replaced it.
extern EFI_TEXT_CLEAR_SCREEN mSavedClearScreen;
// On an S4 resume the saved "OpromDevicePath"; null otherwise.
extern EFI_DEVICE_PATH_PROTOCOL* mOpromDevicePath;

// The default task of milestone 0: the whole BDS phase. Does not return.
EFI_STATUS MsTaskBdsEntry(VOID* Context, UINT32 ContextSize);

// The boot loop at the end of the main sequence: BootNext, BootOrder and the
// boot menu, over and over. Does not return.
[[noreturn]] void RunBootLoop();

// Schedules the firmware-volume files named by the FvFile texts of `list`
// (null-terminated, at most 255 texts) from the driver's own volume, then
// runs the DXE dispatcher once. Texts that are not FvFile paths are skipped.
void ScheduleFvFiles(const CHAR16* const* list);

// Hotkeys are on in every boot except an S4 resume, where the platform's
// HotkeysOnS4Resume setting decides.
void SetHotkeyPolicy();

// HotkeyPoll, and HotkeyPollAndLaunch, of mConInEx when hotkeys are on.
void HotkeyPollWhenEnabled();
void HotkeyPollAndLaunchWhenEnabled();

// Stands in for the console output's ClearScreen during the early steps:
// the first screen clear ends the progress display and the hotkey image
// redraw, puts the saved ClearScreen back and calls it.
EFI_STATUS EFIAPI ConOutClearScreenHook(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
// Installs the hook in the system table's console output; does nothing
// without a console output.
void HookConOutClearScreen();
// Puts the saved ClearScreen back (also when the hook already did).
void UnhookConOutClearScreen();

}  // namespace bootmanager
