// The console variables "ConIn", "ConOut" and "ErrOut": connecting what they
// name, keeping them in step with what connects, their defaults, the display
// search, the consoles-ready signal, the switch to legacy video and the
// Pause key.
//
// Each variable is a multi-instance device path (lib/device_path.h) that the
// operating system may write: it is read only through the bounded instance
// walk, and a value that is not a well-formed path names nothing that
// connects.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// Connects what the variable names; when nothing connects, its defaults
// ("ConIn", "ErrOut") or the display search ("ConOut"). EFI_INVALID_PARAMETER
// for another name.
EFI_STATUS ConnectConsoleVariable(const CHAR16* Name);
// Connects every instance of the variable and removes those that fail.
// EFI_NOT_FOUND when it cannot be read, EFI_DEVICE_ERROR when an instance
// failed or the value is malformed.
EFI_STATUS ConnectConsoleDevices(const CHAR16* Name);
// Appends `DevicePath` as the variable's last instance unless it is there.
EFI_STATUS AddConsoleDevicePath(const CHAR16* Name, const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// Rewrites the variable without the instances equal to `DevicePath`; deletes
// it when none is left.
EFI_STATUS RemoveConsoleDevicePath(const CHAR16* Name, const EFI_DEVICE_PATH_PROTOCOL* DevicePath);
// Adds every text input to "ConIn" and every text output that is not a
// display to "ConOut" and "ErrOut".
void CollectAllConsoles();
// Adds the hot-plug keyboards to "ConIn".
EFI_STATUS AddHotPlugInputDevices();

// Opens the text-output watch: while it is open, a graphics console that
// installs its text output is added to "ConOut" and closes the watch.
void WatchForTextOutput();
// Closes the watch if it is still open.
void CloseTextOutputWatch();
// True after the watch added a display to "ConOut" (and closed itself).
BOOLEAN TextOutputWatchFoundDisplay();
// Connects the VGA controllers in handle order until a graphics console
// joins "ConOut".
EFI_STATUS ConnectVgaControllers();
// Connects the display output of a graphics controller: the one named by
// `RemainingDevicePath` (an ACPI _ADR node), else the first output child
// that has an EDID.
EFI_STATUS ConnectDisplayOutputs(EFI_HANDLE Controller, EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath);

// Installs the consoles-ready signal on a new handle, once the consoles are
// connected; the status is not reported.
void SignalConsolesReady();
// Hands the first display not yet on the legacy video driver to that driver
// and puts the console control in text mode. EFI_ALREADY_STARTED when every
// display is on it already.
EFI_STATUS SwitchDisplayToLegacyVideo();
// Registers the Pause-key notification on the console input of the BDS
// phase (mConInEx).
EFI_STATUS RegisterPauseKey();

// True when the path's last node is an ACPI _ADR node: a display output of
// a graphics controller rather than a text device.
BOOLEAN IsDisplayDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath);

}  // namespace bootmanager
