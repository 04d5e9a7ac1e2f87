// The BDS architectural protocol's Entry: the start of the BDS phase.
#include "core/bds_entry.h"

#include "core/bds_main_sequence.h"
#include "core/milestone_dispatcher.h"
#include "lib/performance_measurement.h"

namespace bootmanager {

EFI_STATUS BdsEntry(EFI_BDS_ARCH_PROTOCOL*) {
  EndMeasurement(nullptr, u"DXE", nullptr, 0);
  StartMeasurement(nullptr, u"BDS", nullptr, 0);
  return DispatchMilestone(MILESTONE_BDS_ENTRY, MsTaskBdsEntry, nullptr, 0);
}

VOID EFIAPI BdsArchEntry(EFI_BDS_ARCH_PROTOCOL* This) { BdsEntry(This); }

}  // namespace bootmanager
