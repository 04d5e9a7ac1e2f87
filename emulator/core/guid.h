// GUID ordering for the emulator's maps.
#pragma once

#include "uefi/base_types.h"

namespace emulator {

struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const;
};

}  // namespace emulator
