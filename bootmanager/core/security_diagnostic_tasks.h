// The default tasks of the capsule, security, diagnostic and hotkey-window
// milestones.
#pragma once

#include "core/milestone_dispatcher.h"

namespace bootmanager {

// Default tasks, named after their milestones.
EFI_STATUS CapsuleFlashUpdate(VOID* Context, UINT32 ContextSize);             // 5
EFI_STATUS RunDiagnostics(VOID* Context, UINT32 ContextSize);                 // 7
EFI_STATUS DisplayHotKey(VOID* Context, UINT32 ContextSize);                  // 8
EFI_STATUS HotkeyDetect(VOID* Context, UINT32 ContextSize);                   // 9
EFI_STATUS DisplayDiagnosticSplashScreen(VOID* Context, UINT32 ContextSize);  // 13
EFI_STATUS DisplayDiagnosticSumm(VOID* Context, UINT32 ContextSize);          // 14
EFI_STATUS TpmCheck(VOID* Context, UINT32 ContextSize);                       // 17
EFI_STATUS InitializeSecurity(VOID* Context, UINT32 ContextSize);             // 18

}  // namespace bootmanager
