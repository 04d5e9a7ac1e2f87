#include "devices/platform_boot_configuration.h"

#include "hotkeys/hotkey_table.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "options/variable_access.h"

namespace bootmanager {

constinit SYSTEM_CONFIGURATION mSystemConfiguration = {};
constinit UCR_CONFIGURATION mUcrConfiguration = {};

namespace {

constinit BOOLEAN mBootOrderWasMissing = false;

// The two build switches of the hotkey prompt: its text and its picture.
constexpr bool kHotkeyPromptBuilt = true;
constexpr bool kHotkeyImageBuilt = true;

}  // namespace

EFI_STATUS ReadPlatformBootConfiguration() {
  // Only a store without "BootOrder" makes a first boot: a read that fails
  // for want of pool must not have the defaults written over the order.
  mBootOrderWasMissing = ReadGlobalVariable(u"BootOrder", nullptr, nullptr, nullptr) == EFI_NOT_FOUND;

  // A read of exactly the structure's size: a value of any other size fails
  // and counts as no configuration.
  UINTN size = sizeof(mSystemConfiguration);
  if (EFI_ERROR(gRT->GetVariable(SYSTEM_CONFIGURATION_VARIABLE_NAME, &SYSTEM_CONFIGURATION_GUID, nullptr,
                                 &size, &mSystemConfiguration)) ||
      size != sizeof(mSystemConfiguration)) {
    ZeroMemory(&mSystemConfiguration, sizeof(mSystemConfiguration));
    mSystemConfiguration.UefiBootEnabled = 1;
  } else if (mSystemConfiguration.DisableLegacyBoot == 1) {
    mSystemConfiguration.LegacyBootEnabled = 0;
  }

  // Read through a scratch copy so that a failed read cannot leave part of
  // a value behind.
  UCR_CONFIGURATION ucr;
  size = sizeof(ucr);
  if (!EFI_ERROR(
          gRT->GetVariable(UCR_CONFIGURATION_VARIABLE_NAME, &UCR_CONFIGURATION_GUID, nullptr, &size, &ucr)) &&
      size == sizeof(ucr))
    mUcrConfiguration = ucr;
  return EFI_SUCCESS;
}

BOOLEAN BootOrderWasMissing() { return mBootOrderWasMissing; }

BOOLEAN IsHotkeyDisplayEnabled() { return kHotkeyPromptBuilt && kHotkeyImageBuilt; }

UINT8 GetLegacyBootPolicy(UINT8* LegacyFirst) {
  if (LegacyFirst != nullptr) *LegacyFirst = mSystemConfiguration.LegacyFirst;
  return mSystemConfiguration.LegacyBootEnabled;
}

UINT8 IsUefiBootEnabled() { return mSystemConfiguration.UefiBootEnabled; }

UINT8 IsFastBoot() { return mSystemConfiguration.FastBoot; }

UINT8 IsShadowOptionRomsEnabled() { return mSystemConfiguration.ShadowOptionRoms; }

EFI_STATUS GetHotkeyListHead(HOTKEY_NODE** Head) {
  if (Head != nullptr) *Head = HotkeyListHead();
  return EFI_SUCCESS;
}

}  // namespace bootmanager
