// MsTaskBdsEntry: the BDS phase in its fixed order. Almost every step is a
// milestone that platform hooks may watch or replace; no step's status
// stops the sequence, which ends in the boot loop.
#include "core/bds_main_sequence.h"

#include "console/console_device_variables.h"
#include "console/console_variables.h"
#include "core/bds_entry.h"
#include "core/console_device_tasks.h"
#include "core/milestone_dispatcher.h"
#include "core/security_diagnostic_tasks.h"
#include "devices/boot_manager_protocol.h"
#include "devices/boot_option_providers.h"
#include "devices/device_connection.h"
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_detection.h"
#include "hotkeys/hotkey_table.h"
#include "legacy/legacy_bios.h"
#include "lib/device_path.h"
#include "lib/performance_measurement.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/status_code.h"
#include "options/essential_variables.h"
#include "options/load_option_lists.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"
#include "tables/connect_lists.h"
#include "tables/fv_file_lists.h"

namespace bootmanager {

constinit EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* mConInEx = nullptr;
constinit BOOLEAN mHotkeysEnabled = false;
constinit BOOLEAN mProgressActive = false;
constinit EFI_DEVICE_PATH_PROTOCOL* mOpromDevicePath = nullptr;

namespace {

// The progress code reported when the BDS phase starts.
constexpr EFI_STATUS_CODE_VALUE kBdsStartedCode = 0x03138000;

inline constexpr EFI_GUID EFI_CAPSULE_VENDOR_GUID = {
    0x711C703F, 0xC285, 0x4B10, {0xA3, 0xB0, 0x36, 0xEC, 0xBD, 0x3C, 0x8B, 0xE2}};

// Network drivers are worth loading only when UEFI boot is on and legacy
// boot does not come first.
void ScheduleNetworkStack() {
  const SYSTEM_CONFIGURATION& config = mSystemConfiguration;
  if (config.NetworkStack == 0 || config.UefiBootEnabled != 1) return;
  if (config.LegacyBootEnabled == 1 && config.LegacyFirst != 0) return;
  if (config.NetworkIpv6 != 0) ScheduleFvFiles(FvFileListIpv6);
  if (config.NetworkIpv4 != 0) ScheduleFvFiles(FvFileListIpv4);
  ScheduleFvFiles(FvFileListNetwork);
}

// The devices whose option ROMs an S4 resume must install again; null when
// the variable is missing or does not hold a whole device path.
EFI_DEVICE_PATH_PROTOCOL* ReadSavedOptionRomPaths() {
  UINTN size = 0;
  PoolBuffer<VOID> paths;
  if (EFI_ERROR(ReadVariable(u"OpromDevicePath", &EFI_GLOBAL_VARIABLE_GUID, nullptr, &size, paths.Out())))
    return nullptr;
  if (!IsValidDevicePath(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(paths.Get()), size)) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(paths.Release());
}

void ConnectDevicesWithProgress() {
  ReportProgress(1, 0, 1, 0);
  CONNECT_DEVICES_CONTEXT context = {mBootMode, false, {0, 0, 0}};
  DispatchMeasuredMilestone(u"ConnectDevices", MILESTONE_CONNECT_DEVICES, ConnectDevices, &context,
                            sizeof(context));
  ReportProgress(1, 1, 1, 0);
}

// Connects what the legacy boot needs, and on an S4 resume the option ROMs
// the hibernated system had.
void PrepareLegacyOptionRoms() {
  if (IsFastBoot() == 0 && GetLegacyBootPolicy(nullptr) != 0 && IsShadowOptionRomsEnabled() != 0)
    ShadowAllOptionRoms();
  if (mBootMode == BOOT_ON_S4_RESUME) InstallSavedOptionRoms(mOpromDevicePath);
  // Nothing reads the saved paths after this step.
  ReleasePool(mOpromDevicePath);
  mOpromDevicePath = nullptr;
}

}  // namespace

// Both kept out of line: the call is shorter than the test and the load
// of the console input at each caller.
[[gnu::noinline]] void HotkeyPollWhenEnabled() {
  if (mHotkeysEnabled) HotkeyPoll(mConInEx);
}

[[gnu::noinline]] void HotkeyPollAndLaunchWhenEnabled() {
  if (mHotkeysEnabled) HotkeyPollAndLaunch(mConInEx);
}

void SetHotkeyPolicy() {
  mHotkeysEnabled = mBootMode == BOOT_ON_S4_RESUME ? mSystemConfiguration.HotkeysOnS4Resume != 0 : true;
}

EFI_STATUS MsTaskBdsEntry(VOID*, UINT32) {
  StartMeasurement(nullptr, u"MsTaskBdsEntry", kBootManagerModule, 0);
  EndMeasurement(nullptr, u"MsTaskBdsEntry", kBootManagerModule, 0);

  VOID* conInEx = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID, &conInEx)))
    conInEx = nullptr;
  mConInEx = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(conInEx);
  ReportStatus(EFI_PROGRESS_CODE, kBdsStartedCode, 0, nullptr, nullptr);

  ReadPlatformBootConfiguration();
  ScheduleFvFiles(FvFileListA);
  ScheduleFvFiles(FvFileListB);
  ScheduleNetworkStack();
  SetHotkeyPolicy();
  RegisterBootOptionProviders();
  PublishFirmwareVendor();
  RegisterMemoryTypeInformationUpdate();

  MeasureStep(u"DiscoverBmEssentialVariable", kBootManagerModule, [] { DiscoverBmEssentialVariable(); });
  MeasureStep(u"InitializeLoadOptions", kBootManagerModule, [] { InitializeLoadOptions(); });
  if (mHotkeysEnabled) InitializeHotKey(mConInEx);

  if (mBootMode == BOOT_ON_S4_RESUME) mOpromDevicePath = ReadSavedOptionRomPaths();
  WriteGlobalVariable(u"OpromDevicePath", kNonVolatileVariable, 0, nullptr);

  HookConOutClearScreen();
  FreeEssentialVariableList();

  DispatchMilestone(MILESTONE_CONNECT_CONSOLES, ConnectConsoles, nullptr, 0);
  ScheduleFvFiles(FvFileListLate);
  ConnectAllPciDevices();
  SignalConsolesReady();
  PublishConsoleDeviceVariables();

  WriteVariable(u"CapsuleUpdateData", &EFI_CAPSULE_VENDOR_GUID, kNonVolatileVariable, 0, nullptr);
  DispatchMeasuredMilestone(u"CapsuleFlashUpdate", MILESTONE_CAPSULE_FLASH_UPDATE, CapsuleFlashUpdate);
  InstallBootManagerProtocol();

  mProgressActive = true;
  DispatchMeasuredMilestone(u"DisplayHotKey", MILESTONE_DISPLAY_HOT_KEY, DisplayHotKey);
  if (mSystemConfiguration.DiagnosticSplash != 1) RegisterPauseKey();
  if (mBootMode == BOOT_ON_S4_RESUME) mTimeout = 0;

  DispatchMeasuredMilestone(u"ConnectDrivers", MILESTONE_CONNECT_DRIVERS, ConnectDrivers);
  ConnectDevicesWithProgress();
  DispatchMeasuredMilestone(u"TpmCheck", MILESTONE_TPM_CHECK, TpmCheck);
  HotkeyPollWhenEnabled();
  DispatchMeasuredMilestone(u"InitializeSecurity", MILESTONE_INITIALIZE_SECURITY, InitializeSecurity);
  DispatchMeasuredMilestone(u"LegacyInit", MILESTONE_LEGACY_INIT, LegacyInit);
  HotkeyPollWhenEnabled();
  DispatchMeasuredMilestone(u"RunDiagnostics", MILESTONE_RUN_DIAGNOSTICS, RunDiagnostics);
  DispatchMeasuredMilestone(u"HotkeyDetect", MILESTONE_HOTKEY_DETECT, HotkeyDetect);
  RecoveryStep();
  mProgressActive = false;

  AddHotPlugInputDevices();
  AddPreferredDrivers();
  ConnectDevicePathList(SataConnectList);
  PrepareLegacyOptionRoms();
  if (gDS != nullptr) gDS->Dispatch();

  HotkeySetImageRedraw(false);
  UnhookConOutClearScreen();
  HotkeyPollAndLaunchWhenEnabled();

  DispatchMeasuredMilestone(u"DisplayDiagnosticSplashScreen", MILESTONE_DISPLAY_DIAGNOSTIC_SPLASH_SCREEN,
                            DisplayDiagnosticSplashScreen);
  DispatchMeasuredMilestone(u"DisplayDiagnosticSumm", MILESTONE_DISPLAY_DIAGNOSTIC_SUMM,
                            DisplayDiagnosticSumm);
  // Devices connected since the consoles came up may carry consoles too.
  PublishConsoleDeviceVariables();
  RunBootLoop();
}

}  // namespace bootmanager
