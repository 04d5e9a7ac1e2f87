// The progress indicator: each phase owns a range of a 32-bit scale, and the
// position sent to the progress displays only moves forward.
#include "core/bds_entry.h"
#include "core/bds_main_sequence.h"
#include "core/console_device_tasks.h"
#include "devices/device_lookup.h"
#include "devices/platform_boot_configuration.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "protocols/boot_progress.h"

namespace bootmanager {

UINT64 mProgressPosition = 0;

namespace {

struct ProgressPhase {
  UINT64 Start;
  UINT64 End;
};
// Consoles, devices, diagnostics, (unused), recovery.
constexpr ProgressPhase kProgressPhases[] = {
    {0x00000001, 0x10000000}, {0x20000000, 0x80000000}, {0x90000000, 0xC0000000},
    {0xC0000001, 0xDFFF0000}, {0xF0000000, 0xFFFFFFFF},
};
constexpr UINT64 kProgressFullScale = 0xFFFFFFFF;

UINT64 NewPosition(const ProgressPhase& phase, const PROGRESS_CONTEXT& progress) {
  if (progress.Total == 0) {
    // Current is a step from the last position; compared before adding so
    // that a huge step cannot wrap around.
    if (progress.Current >= phase.End || mProgressPosition >= phase.End - progress.Current) return phase.End;
    return mProgressPosition + progress.Current;
  }
  if (progress.Current > progress.Total) return phase.End;
  UINT64 span = static_cast<UINT32>(phase.End - phase.Start);
  return (span / progress.Total) * progress.Current + phase.Start;
}

}  // namespace

EFI_STATUS ProgressUpdate(VOID* Context, UINT32 ContextSize) {
  if (Context == nullptr || ContextSize < sizeof(PROGRESS_CONTEXT)) return EFI_INVALID_PARAMETER;
  if (mSystemConfiguration.DiagnosticSplash == 1 || !mProgressActive || mSystemConfiguration.FastBoot != 0)
    return EFI_SUCCESS;
  const PROGRESS_CONTEXT& progress = *static_cast<const PROGRESS_CONTEXT*>(Context);
  if (progress.Phase >= sizeof(kProgressPhases) / sizeof(kProgressPhases[0])) return EFI_INVALID_PARAMETER;

  UINT64 position = NewPosition(kProgressPhases[progress.Phase], progress);
  if (position <= mProgressPosition) return EFI_SUCCESS;
  mProgressPosition = position;

  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(LocateHandlesByProtocol(&BOOT_PROGRESS_PROTOCOL_GUID, &count, handles.Out())))
    return EFI_SUCCESS;
  for (UINTN i = 0; i < count; ++i) {
    auto* display =
        static_cast<BOOT_PROGRESS_PROTOCOL*>(OpenProtocolInterface(handles.Get()[i], &BOOT_PROGRESS_PROTOCOL_GUID));
    if (display == nullptr) continue;
    display->Update(mProgressPosition, kProgressFullScale, progress.Extra);
  }
  return EFI_SUCCESS;
}

}  // namespace bootmanager
