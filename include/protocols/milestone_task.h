// MILESTONE_TASK_PROTOCOL: a platform hook that watches, takes over or
// replaces the numbered steps (milestones) of the boot manager.
//
// For every milestone the boot manager asks each installed hook (Query)
// whether it has done the step itself (Handled) or wants to replace the
// default work (Override), and tells it about the phases of the step
// (Notify). Neither member receives the interface pointer. Context and
// ContextSize are passed on unchanged; hooks may read and change the record.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID MILESTONE_TASK_PROTOCOL_GUID = {
    0xB72BEDF4, 0xCDF6, 0x42FB, {0xBA, 0xA8, 0x10, 0x1F, 0xDC, 0xFE, 0x55, 0xE3}};

// Phases of Notify.
constexpr UINT32 MILESTONE_PHASE_BEFORE = 0;
constexpr UINT32 MILESTONE_PHASE_AFTER = 1;
constexpr UINT32 MILESTONE_PHASE_REPLACE = 2;

// Milestone numbers.
constexpr UINT32 MILESTONE_BDS_ENTRY = 0;
constexpr UINT32 MILESTONE_CONNECT_CONSOLES = 1;
constexpr UINT32 MILESTONE_CONNECT_CONSOLE_OUT = 2;
constexpr UINT32 MILESTONE_CONNECT_CONSOLE_IN = 3;
constexpr UINT32 MILESTONE_CONNECT_ERROR_OUT = 4;
constexpr UINT32 MILESTONE_CAPSULE_FLASH_UPDATE = 5;
constexpr UINT32 MILESTONE_LEGACY_INIT = 6;
constexpr UINT32 MILESTONE_RUN_DIAGNOSTICS = 7;
constexpr UINT32 MILESTONE_DISPLAY_HOT_KEY = 8;
constexpr UINT32 MILESTONE_HOTKEY_DETECT = 9;
constexpr UINT32 MILESTONE_DISPLAY_SPLASH_SCREEN = 10;
constexpr UINT32 MILESTONE_CONNECT_DEVICES = 11;
constexpr UINT32 MILESTONE_CONNECT_DRIVERS = 12;
constexpr UINT32 MILESTONE_DISPLAY_DIAGNOSTIC_SPLASH_SCREEN = 13;
constexpr UINT32 MILESTONE_DISPLAY_DIAGNOSTIC_SUMM = 14;
constexpr UINT32 MILESTONE_PROGRESS_UPDATE = 15;
constexpr UINT32 MILESTONE_WATCHDOG_TIMEOUT = 16;
constexpr UINT32 MILESTONE_TPM_CHECK = 17;
constexpr UINT32 MILESTONE_INITIALIZE_SECURITY = 18;
constexpr UINT32 MILESTONE_DEFAULT_DEVICES_AND_CONSOLES = 19;
constexpr UINT32 MILESTONE_BOOT_NEXT = 20;
constexpr UINT32 MILESTONE_BOOT_ORDER = 21;
constexpr UINT32 MILESTONE_BOOT_MENU = 22;

typedef EFI_STATUS(EFIAPI* MILESTONE_QUERY)(UINT32 MilestoneId, VOID* Context, UINT32 ContextSize,
                                            BOOLEAN* Handled, BOOLEAN* Override);
typedef EFI_STATUS(EFIAPI* MILESTONE_NOTIFY)(UINT32 MilestoneId, UINT32 Phase, VOID* Context,
                                             UINT32 ContextSize);

struct MILESTONE_TASK_PROTOCOL {
  VOID* Reserved;  // the hook's own; the boot manager never calls it
  MILESTONE_QUERY Query;
  MILESTONE_NOTIFY Notify;
};

// Context records, in the exact bytes hooks see.

// Milestone 11 (ConnectDevices).
struct CONNECT_DEVICES_CONTEXT {
  UINT32 BootMode;     // the PI boot mode of this boot
  BOOLEAN ConnectAll;  // FALSE when dispatched; a hook sets it to have every controller connected
  UINT8 Reserved[3];
};
static_assert(sizeof(CONNECT_DEVICES_CONTEXT) == 8);
static_assert(offsetof(CONNECT_DEVICES_CONTEXT, ConnectAll) == 4);

// Milestone 15 (ProgressUpdate).
struct PROGRESS_CONTEXT {
  UINT64 Phase;  // 0 consoles, 1 devices, 2 diagnostics, 3 unused, 4 recovery
  UINT64 Current;
  UINT64 Total;
  UINT64 Extra;
};
static_assert(sizeof(PROGRESS_CONTEXT) == 32);

// Milestone 22 (BootMenu): the boot loop's state, through which hooks steer
// the following passes.
struct BOOT_LOOP_CONTEXT {
  UINT8 Attempt;         // passes so far, modulo 256; 1 during the first pass's milestone 22
  UINT8 NoHotkeyLaunch;  // while 0, hotkeys are polled and launched after milestones 20 and 21
  UINT8 RunBootOrder;    // while non-zero, milestone 21 is dispatched
  UINT8 Padding[5];
  UINT64 Reserved1;
  UINT64 Reserved2;
};
static_assert(sizeof(BOOT_LOOP_CONTEXT) == 24);
static_assert(offsetof(BOOT_LOOP_CONTEXT, RunBootOrder) == 2);
static_assert(offsetof(BOOT_LOOP_CONTEXT, Reserved1) == 8);
