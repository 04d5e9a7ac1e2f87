/*
 * Walks the hand-off block list block by block until the end marker or the first block with the
 * wake-up GUID. That first match decides the result: too little data or a value above 255 ends the
 * search with false, and later blocks are not looked at.
 */
#include "smbios/wake_up_type.h"

#include "byte_view.h"
#include "memory.h"
#include "service_tables.h"

namespace platformdata {

bool FindWakeUpType(UINT8* wakeUpType) {
  const auto* hob = static_cast<const UINT8*>(FindConfigurationTable(EFI_HOB_LIST_GUID));
  if (hob == nullptr) return false;
  for (;;) {
    EFI_HOB_GENERIC_HEADER header;
    CopyMem(&header, hob, sizeof header);
    if (header.HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) return false;
    // A HOB shorter than its header would stall the walk or misread the next one.
    if (header.HobLength < sizeof header) return false;
    // The minimum length keeps the data size computed below from wrapping under zero.
    if (header.HobType == EFI_HOB_TYPE_GUID_EXTENSION && header.HobLength >= sizeof(EFI_HOB_GUID_TYPE)) {
      EFI_HOB_GUID_TYPE guidHob;
      CopyMem(&guidHob, hob, sizeof guidHob);
      if (guidHob.Name == WAKE_UP_TYPE_HOB_GUID) {
        const ByteView data(hob + sizeof guidHob, header.HobLength - sizeof guidHob);
        UINT32 value = 0;
        if (!data.Read32(0, &value) || value >= 256) return false;
        *wakeUpType = static_cast<UINT8>(value);
        return true;
      }
    }
    hob += header.HobLength;
  }
}

}  // namespace platformdata
