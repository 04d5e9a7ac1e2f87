// The default tasks of the console, device and boot-loop milestones, the
// progress report and the recovery step of the main sequence.
#pragma once

#include "core/milestone_dispatcher.h"

namespace bootmanager {

// Set once the ConnectConsoleIn task has run.
extern BOOLEAN mConInConnected;
// The last position sent to the progress displays; it never decreases.
extern UINT64 mProgressPosition;

// Reports progress of a phase (0 consoles, 1 devices, 2 diagnostics,
// 4 recovery) through milestone 15.
void ReportProgress(UINT64 Phase, UINT64 Current, UINT64 Total, UINT64 Extra);

// Default tasks, named after their milestones.
EFI_STATUS ConnectConsoles(VOID* Context, UINT32 ContextSize);  // 1
EFI_STATUS ConnectConsoleOut(VOID* Context, UINT32 ContextSize);  // 2
EFI_STATUS ConnectConsoleIn(VOID* Context, UINT32 ContextSize);   // 3
EFI_STATUS ConnectErrorOut(VOID* Context, UINT32 ContextSize);    // 4
EFI_STATUS DisplaySplashScreen(VOID* Context, UINT32 ContextSize);  // 10
EFI_STATUS ConnectDevices(VOID* Context, UINT32 ContextSize);   // 11, with a CONNECT_DEVICES_CONTEXT
EFI_STATUS ConnectDrivers(VOID* Context, UINT32 ContextSize);   // 12
EFI_STATUS ProgressUpdate(VOID* Context, UINT32 ContextSize);   // 15, with a PROGRESS_CONTEXT
EFI_STATUS DefaultDevicesAndConsoles(VOID* Context, UINT32 ContextSize);  // 19
EFI_STATUS BootNext(VOID* Context, UINT32 ContextSize);         // 20
EFI_STATUS BootOrder(VOID* Context, UINT32 ContextSize);        // 21
EFI_STATUS BootMenu(VOID* Context, UINT32 ContextSize);         // 22, with the BOOT_LOOP_CONTEXT

// Boots the option whose number the first two bytes of the global variable
// `name` hold ("BootMenu", "Recovery", "BiosSetup"), with the CRC32 of its
// record as it is now. EFI_NOT_FOUND when the variable is missing or holds
// less than a number; else the status of GetBootOptionCrc or BootLoadOption.
EFI_STATUS BootOptionNamedBy(const CHAR16* name);

// Boots the "Recovery" option in recovery mode and reports the recovery
// progress phase.
void RecoveryStep();

}  // namespace bootmanager
