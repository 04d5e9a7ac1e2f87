// Placeholder for the capsule, security, diagnostic and hotkey-window tasks: a platform with none of their
// services.
#include "core/security_diagnostic_tasks.h"

namespace bootmanager {

EFI_STATUS CapsuleFlashUpdate(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS RunDiagnostics(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS DisplayHotKey(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS HotkeyDetect(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS DisplayDiagnosticSplashScreen(VOID*, UINT32) { return EFI_NOT_FOUND; }

EFI_STATUS DisplayDiagnosticSumm(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS TpmCheck(VOID*, UINT32) { return EFI_SUCCESS; }

EFI_STATUS InitializeSecurity(VOID*, UINT32) { return EFI_SUCCESS; }

}  // namespace bootmanager
