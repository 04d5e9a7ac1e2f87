// The copy of the BBS table taken before a legacy boot attempt and written
// back when the attempt ends, so that the priorities, device numbers and USB
// entries set for one attempt do not carry over into the next.
#pragma once

#include "lib/pool_buffer.h"
#include "uefi/framework/legacy_bios.h"

namespace bootmanager {

class BbsTableSnapshot {
 public:
  // Copies the live table. EFI_OUT_OF_RESOURCES without pool; the status of
  // GetBbsInfo when it fails.
  EFI_STATUS Take(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios);
  // Writes the copy back over the live table, inside an unlock and lock of
  // the legacy region; nothing when no copy was taken.
  EFI_STATUS Restore(EFI_LEGACY_BIOS_PROTOCOL* LegacyBios);

 private:
  PoolBuffer<UINT8> copy_;
  UINT16 count_ = 0;
};

}  // namespace bootmanager
