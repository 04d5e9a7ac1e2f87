/*
 * Formats text into a stack buffer and sends it to the console.
 */
#include "lib/console_print.h"

#include "lib/format_string.h"
#include "lib/service_tables.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {

UINTN ConsolePrint(const CHAR16* format, ...) {
  CHAR16 text[320];
  VA_LIST arguments;
  __builtin_va_start(arguments, format);
  const UINTN written = FormatString(text, sizeof(text), format, arguments);
  __builtin_va_end(arguments);
  // Without a console the text is dropped, yet the caller still gets the formatted count.
  if (gST != nullptr && gST->ConOut != nullptr) gST->ConOut->OutputString(gST->ConOut, text);
  return written;
}

}  // namespace bootmanager
