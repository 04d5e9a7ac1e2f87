// GUID helpers for the emulator: ordering for maps and the registry-format text.
#pragma once

#include <string>

#include "uefi/base_types.h"

namespace emulator {

struct GuidLess {
  bool operator()(const EFI_GUID& a, const EFI_GUID& b) const;
};

// "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"
std::string GuidText(const EFI_GUID& guid);

}  // namespace emulator
