// The emulated OS loader: the program that the reference board's
// \EFI\BOOT\BOOTX64.EFI files name. It does what a loader does on real
// firmware and no more: it notes in the boot log how it was started (the
// device and file it was loaded from, "BootCurrent", the size of its load
// options; the platform records the start itself as well), then takes the
// memory map and hands the machine over with ExitBootServices, which ends
// the boot. Should ExitBootServices refuse twice, it returns that status.
//
//   RegisterOsLoader();                                    // "osloader" on the current platform
//   ... boot ...
//   platform.LastBootEnd()->reason == BootEndReason::HandedOver
//   platform.Log().OfKind("os-loader")                     // "osloader: started from PciRoot(0x0)/..."
#pragma once

#include <string>

namespace emulator {

inline constexpr char kOsLoaderProgram[] = "osloader";

// Registers the loader under `name` with the current platform's images.
void RegisterOsLoader(const std::string& name = kOsLoaderProgram);

}  // namespace emulator
