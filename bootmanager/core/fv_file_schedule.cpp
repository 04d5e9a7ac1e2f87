// Scheduling firmware-volume drivers named by FvFile device-path texts.
#include "core/bds_entry.h"
#include "core/bds_main_sequence.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"

namespace bootmanager {
namespace {

// Lists are indexed by an 8-bit counter.
constexpr UINTN kMaxListTexts = 255;

// The file GUID of a path whose first node is an FvFile node.
bool FvFileName(const EFI_DEVICE_PATH_PROTOCOL* path, EFI_GUID* name) {
  DevicePathWalker walker(path, DevicePathSize(path));
  DevicePathNode node;
  if (!walker.Next(&node)) return false;
  if (node.Type() != MEDIA_DEVICE_PATH || node.SubType() != MEDIA_PIWG_FW_FILE_DP) return false;
  return node.Bytes().Read(offsetof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName), name);
}

}  // namespace

void ScheduleFvFiles(const CHAR16* const* list) {
  for (UINTN i = 0; i < kMaxListTexts && list[i] != nullptr; ++i) {
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
    if (EFI_ERROR(TextToDevicePath(list[i], path.Out())) || !path) continue;
    EFI_GUID name;
    if (FvFileName(path.Get(), &name) && gDS != nullptr) gDS->Schedule(mFvDeviceHandle, &name);
  }
  if (gDS != nullptr) gDS->Dispatch();
}

}  // namespace bootmanager
