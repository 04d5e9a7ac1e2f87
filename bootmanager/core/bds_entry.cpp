// The BDS architectural protocol's Entry: the start of the BDS phase.
#include "core/bds_entry.h"

#include "core/bds_main_sequence.h"
#include "core/milestone_dispatcher.h"
#include "lib/performance_measurement.h"

namespace bootmanager {

EFI_STATUS BdsEntry(EFI_BDS_ARCH_PROTOCOL*) {
  EndMeasurement(nullptr, u"DXE", nullptr, 0);
  StartMeasurement(nullptr, u"BDS", nullptr, 0);
  // The dispatcher runs nothing when it cannot take its snapshot of the
  // hooks. Every other step is skipped that way and the boot goes on, but
  // without this one there is no boot at all: the main sequence then runs
  // unhooked. A hook's own answer, whatever it is, is returned as it is.
  return DispatchMilestoneOrRunUnhooked(MILESTONE_BDS_ENTRY, MsTaskBdsEntry, nullptr, 0);
}

VOID EFIAPI BdsArchEntry(EFI_BDS_ARCH_PROTOCOL* This) { BdsEntry(This); }

}  // namespace bootmanager
