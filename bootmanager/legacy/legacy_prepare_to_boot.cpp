/*
 * Runs the steps that precede a legacy boot in a fixed order and returns success without checking
 * any of them.
 */
#include "boot/prepare_to_boot.h"
#include "legacy/legacy_boot.h"
#include "lib/performance_measurement.h"

namespace bootmanager {

EFI_STATUS LegacyPrepareToBoot(UINT16 OptionNumber) {
  WriteBootCurrent(OptionNumber);
  ShowErrorLogScreen();
  SignalReadyToBoot();
  SaveS3Data();
  WriteBootStateInProgress();
  EndMeasurement(nullptr, u"BDS", nullptr, 0);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
