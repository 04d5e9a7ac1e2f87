// What happens just before a boot image starts and just after it returns:
// the boot variables, the error-log screen, the ready-to-boot signal, the
// one S3 save, the boot state, the watchdog, and the return announcement.
#pragma once

#include "uefi/uefi.h"

namespace bootmanager {

// The ACPI S3 data has been saved during this boot.
extern BOOLEAN mS3DataSaved;

// Writes "BootCurrent" and "LastBootCurrent", shows the error-log screen,
// signals ready-to-boot, saves the S3 data once, writes "BootState" and arms
// the watchdog through milestone 16. Every step goes on when its protocol is
// missing or its write fails. Always EFI_SUCCESS.
EFI_STATUS PrepareToBoot(UINT16 OptionNumber);
// Writes "BootCurrent" (volatile) and "LastBootCurrent" (non-volatile) = OptionNumber.
void WriteBootCurrent(UINT16 OptionNumber);
// Writes "BootState" = 1: a boot image is being started.
void WriteBootStateInProgress();
// Deletes "BootCurrent" and "BootState" once a boot image has come back.
void DeleteBootCurrentAndState();
// Creates, signals and closes a ready-to-boot event: every member of the
// group runs now.
void SignalReadyToBoot();
// Saves the ACPI S3 data through the platform's S3 save protocol, once per
// boot (mS3DataSaved).
void SaveS3Data();
// Shows the platform's error-log screen when it has one; its result is ignored.
void ShowErrorLogScreen();
// Records the type of the boot that came back (1 UEFI, 2 legacy) and
// installs BOOT_RETURN_PROTOCOL on a new handle.
void AnnounceBootReturn(UINT8 BootType);
// Default task of milestone 16: arms the watchdog for the UINT16 seconds of
// the context.
EFI_STATUS WatchdogTimeout(VOID* Context, UINT32 ContextSize);

}  // namespace bootmanager
