/*
 * Maps a console variable's name to a constant table of device-path texts, which
 * ConnectDefaultConsoles walks up to the null text.
 */
#include "console/console_defaults.h"

#include "lib/wide_string.h"

namespace bootmanager {

constinit const CONNECT_LIST_ENTRY ConInDefaultList[] = {
    {u"Acpi(PNP0A03,0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0)/Acpi(PNP0303,0)", 0},
    {u"UsbHID(0xFFFF,0xFFFF,1,1)", 0},  // a short form, expanded to the keyboards present
    {nullptr, 0},
};

// With only the terminator, ConnectDefaultConsoles tries nothing and returns EFI_NOT_FOUND.
constinit const CONNECT_LIST_ENTRY ErrOutDefaultList[] = {
    {nullptr, 0},
};

bool ConsoleDefaultList(const CHAR16* name, const CONNECT_LIST_ENTRY** list) {
  if (WideStrCompare(name, u"ConIn") == 0) {
    *list = ConInDefaultList;
    return true;
  }
  if (WideStrCompare(name, u"ErrOut") == 0) {
    *list = ErrOutDefaultList;
    return true;
  }
  // *list is left unwritten; ConnectConsoleVariable turns this into EFI_INVALID_PARAMETER.
  return false;
}

}  // namespace bootmanager
