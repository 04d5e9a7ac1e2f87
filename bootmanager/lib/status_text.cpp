#include "lib/status_text.h"

namespace bootmanager {
namespace {

// Indexed by the error code less 1.
constexpr const CHAR8* kErrorTexts[] = {
    "Load Error",  "Invalid Parameter", "Unsupported",     "Bad Buffer Size",  "Buffer Too Small",
    "Not Ready",   "Device Error",      "Write Protected", "Out of Resources", "Volume Corrupt",
    "Volume Full", "No Media",          "Media changed",   "Not Found",        "Access Denied",
    "No Response", "No mapping",        "Time out",        "Not started",      "Already started",
    "Aborted",     "ICMP Error",        "TFTP Error",      "Protocol Error",
};

// Indexed by the warning code less 1.
constexpr const CHAR8* kWarningTexts[] = {
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
};

template <typename T, UINTN N>
constexpr UINTN CountOf(const T (&)[N]) {
  return N;
}

static_assert(CountOf(kErrorTexts) == 0x18);

}  // namespace

const CHAR8* StatusText(EFI_STATUS status) {
  if (status == EFI_SUCCESS) return "Success";
  const UINTN code = status & ~EFI_ERROR_BIT;
  if (code == 0) return nullptr;
  if (EFI_ERROR(status)) return code <= CountOf(kErrorTexts) ? kErrorTexts[code - 1] : nullptr;
  return code <= CountOf(kWarningTexts) ? kWarningTexts[code - 1] : nullptr;
}

}  // namespace bootmanager
