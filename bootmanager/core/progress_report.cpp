/*
 * Packs the values into a stack record that hooks and ProgressUpdate may use only during the
 * dispatch.
 */
#include "core/console_device_tasks.h"

namespace bootmanager {

void ReportProgress(UINT64 Phase, UINT64 Current, UINT64 Total, UINT64 Extra) {
  PROGRESS_CONTEXT progress = {Phase, Current, Total, Extra};
  DispatchMilestone(MILESTONE_PROGRESS_UPDATE, ProgressUpdate, &progress, sizeof(progress));
}

}  // namespace bootmanager
