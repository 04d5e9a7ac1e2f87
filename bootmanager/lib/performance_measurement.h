// Start and end marks of the boot manager's steps for the platform's
// performance recorder. The recorder is looked up at every mark, so one that
// appears during the boot receives the marks from then on; without one the
// marks do nothing.
#pragma once

#include "uefi/base_types.h"

namespace bootmanager {

// The module name of the boot manager's steps; the phase marks "DXE" and
// "BDS" have none.
inline constexpr CHAR16 kBootManagerModule[] = u"BootManager";

// Handle null throughout this driver; a timestamp of 0 lets the recorder
// take the time itself.
void StartMeasurement(EFI_HANDLE handle, const CHAR16* token, const CHAR16* module, UINT64 timestamp);
void EndMeasurement(EFI_HANDLE handle, const CHAR16* token, const CHAR16* module, UINT64 timestamp);

// Runs `step` between a start and an end mark of `token` under `module`.
void MeasureStep(const CHAR16* token, const CHAR16* module, void (*step)());

}  // namespace bootmanager
