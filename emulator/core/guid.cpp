/*
 * Orders GUIDs by raw memory bytes, not by field values.
 */
#include "emulator/core/guid.h"

#include <cstring>

namespace emulator {

bool GuidLess::operator()(const EFI_GUID& a, const EFI_GUID& b) const {
  return std::memcmp(&a, &b, sizeof(EFI_GUID)) < 0;
}

}  // namespace emulator
