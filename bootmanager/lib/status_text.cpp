#include "lib/status_text.h"

namespace bootmanager {
namespace {

// "Success", the error texts (codes 1 to 0x18), then the warning texts (codes
// 1 to 4), back to back with their terminators: entry n is found by skipping
// n texts, so no table of pointers is needed.
constexpr CHAR8 kStatusTexts[] =
    "Success\0"
    "Load Error\0Invalid Parameter\0Unsupported\0Bad Buffer Size\0Buffer Too Small\0"
    "Not Ready\0Device Error\0Write Protected\0Out of Resources\0Volume Corrupt\0"
    "Volume Full\0No Media\0Media changed\0Not Found\0Access Denied\0"
    "No Response\0No mapping\0Time out\0Not started\0Already started\0"
    "Aborted\0ICMP Error\0TFTP Error\0Protocol Error\0"
    "Warning Unknown Glyph\0Warning Delete Failure\0Warning Write Failure\0Warning Buffer Too Small";
constexpr UINTN kErrorCount = 0x18;
constexpr UINTN kWarningCount = 4;

constexpr UINTN CountTexts() {
  UINTN count = 0;
  for (CHAR8 ch : kStatusTexts) count += ch == 0;
  return count;
}
static_assert(CountTexts() == 1 + kErrorCount + kWarningCount);

const CHAR8* TextAt(UINTN index) {
  const CHAR8* text = kStatusTexts;
  for (; index != 0; --index)
    while (*text++ != 0) {
    }
  return text;
}

}  // namespace

const CHAR8* StatusText(EFI_STATUS status) {
  if (status == EFI_SUCCESS) return TextAt(0);
  const UINTN code = status & ~EFI_ERROR_BIT;
  if (code == 0) return nullptr;
  if (EFI_ERROR(status)) return code <= kErrorCount ? TextAt(code) : nullptr;
  return code <= kWarningCount ? TextAt(kErrorCount + code) : nullptr;
}

}  // namespace bootmanager
