#include "boot/prepare_to_boot.h"
#include "legacy/legacy_boot.h"
#include "lib/performance_measurement.h"
#include "options/variable_access.h"
#include "protocols/boot_return.h"

namespace bootmanager {
namespace {

constexpr UINT32 kBootCurrentAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kLastBootCurrentAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kBootStateAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kBootStateInProgress = 1;

}  // namespace

EFI_STATUS LegacyPrepareToBoot(UINT16 OptionNumber) {
  WriteGlobalVariable(u"BootCurrent", kBootCurrentAttributes, sizeof(OptionNumber), &OptionNumber);
  WriteGlobalVariable(u"LastBootCurrent", kLastBootCurrentAttributes, sizeof(OptionNumber), &OptionNumber);
  ShowErrorLogScreen();
  SignalReadyToBoot();
  SaveS3Data();
  UINT32 state = kBootStateInProgress;
  WriteVariable(u"BootState", &BOOT_STATE_VARIABLE_GUID, kBootStateAttributes, sizeof(state), &state);
  EndMeasurement(nullptr, u"BDS", nullptr, 0);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
