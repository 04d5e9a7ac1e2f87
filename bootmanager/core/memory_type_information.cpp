// The memory-type statistics that size the memory bins of the next boot.
//
// The PEI phase hands the statistics of the previous boot ("MemoryTypeInformation")
// to DXE in a GUID HOB; the DXE core publishes what this boot really used in
// the configuration table. Before every boot attempt the previous bins that
// this boot outgrew are enlarged and stored, and the platform restarts so
// that the new sizes take effect.
#include "core/bds_entry.h"
#include "lib/byte_view.h"
#include "lib/hob_list.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {
namespace {

constexpr UINT32 kMinimumGrownPages = 4;

// The arrays end with the entry of the firmware's EfiMaxMemoryType: 14 on
// platforms built before persistent and unaccepted memory existed, 16 on
// current firmware. Neither list holds an entry of type 14 or above, so
// either mark ends it.
constexpr UINT32 kOlderMemoryTypeListEnd = EfiPersistentMemory;
bool IsMemoryTypeListEnd(UINT32 type) { return type == kOlderMemoryTypeListEnd || type >= EfiMaxMemoryType; }

// The current entry of `type`; null when the current array has none. The
// array holds at most one entry per type before its end mark, so the walk
// stops there even if the end mark is not the one we know.
const EFI_MEMORY_TYPE_INFORMATION* FindCurrentEntry(const EFI_MEMORY_TYPE_INFORMATION* current, UINT32 type) {
  for (UINTN i = 0; i < EfiMaxMemoryType && !IsMemoryTypeListEnd(current[i].Type); ++i)
    if (current[i].Type == type) return &current[i];
  return nullptr;
}

UINT32 GrownPages(UINT32 current, UINT32 previous) {
  UINT32 pages = current > previous ? current + current * 25 / 100 : previous;
  // Bins of one to three pages are not worth a reset of their own.
  if (pages > 0 && pages < kMinimumGrownPages) pages = kMinimumGrownPages;
  return pages;
}

}  // namespace

void RegisterMemoryTypeInformationUpdate() {
  EFI_EVENT event = nullptr;
  CreateReadyToBootEvent(TPL_CALLBACK, UpdateMemoryTypeInformation, nullptr, &event);
}

VOID EFIAPI UpdateMemoryTypeInformation(EFI_EVENT, VOID*) {
  VOID* currentTable = nullptr;
  if (EFI_ERROR(FindConfigurationTable(&EFI_MEMORY_TYPE_INFORMATION_GUID, &currentTable)) ||
      currentTable == nullptr)
    return;
  const auto* current = static_cast<const EFI_MEMORY_TYPE_INFORMATION*>(currentTable);

  VOID* hobList = nullptr;
  FindConfigurationTable(&EFI_HOB_LIST_GUID, &hobList);
  VOID* cursor = hobList;
  VOID* hobData = nullptr;
  UINTN hobSize = 0;
  if (EFI_ERROR(NextGuidHob(&cursor, &EFI_MEMORY_TYPE_INFORMATION_GUID, &hobData, &hobSize)) ||
      hobData == nullptr)
    return;

  // The previous array came from a variable that the running system can
  // write: only entries that lie inside the HOB's data are read or changed.
  const UINTN entries = hobSize / sizeof(EFI_MEMORY_TYPE_INFORMATION);
  auto* previous = static_cast<EFI_MEMORY_TYPE_INFORMATION*>(hobData);
  if (entries == 0 || IsMemoryTypeListEnd(previous[0].Type)) return;

  bool changed = false;
  for (UINTN i = 0; i < entries && !IsMemoryTypeListEnd(previous[i].Type); ++i) {
    const EFI_MEMORY_TYPE_INFORMATION* now = FindCurrentEntry(current, previous[i].Type);
    if (now == nullptr) continue;
    const UINT32 pages = GrownPages(now->NumberOfPages, previous[i].NumberOfPages);
    if (pages != previous[i].NumberOfPages) {
      previous[i].NumberOfPages = pages;
      changed = true;
    }
  }
  if (!changed) return;

  PoolBuffer<VOID> old;
  UINTN oldSize = 0;
  if (!EFI_ERROR(ReadVariable(u"MemoryTypeInformation", &EFI_MEMORY_TYPE_INFORMATION_GUID, nullptr, &oldSize,
                              old.Out()))) {
    // The bins grown from this boot's statistics are the ones already
    // stored: the platform did not start this boot from them, and a reset
    // would only repeat the same boot, on and on.
    if (oldSize == hobSize && __builtin_memcmp(old.Get(), hobData, hobSize) == 0) return;
    WriteVariable(u"MemoryTypeInformationBackup", &EFI_MEMORY_TYPE_INFORMATION_GUID, kNonVolatileVariable,
                  oldSize, old.Get());
  }
  old.Reset();
  WriteVariable(u"MemoryTypeInformation", &EFI_MEMORY_TYPE_INFORMATION_GUID, kNonVolatileVariable, hobSize,
                hobData);
  gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
}

}  // namespace bootmanager
