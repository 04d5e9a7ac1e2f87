/*
 * Two PCI device paths, neither connected recursively, closed by a null text.
 */
#include "tables/connect_lists.h"

namespace bootmanager {

constinit const CONNECT_LIST_ENTRY SataConnectList[] = {
    {u"PciRoot(0x0)/Pci(0x1F,0x2)", 0},
    {u"PciRoot(0x0)/Pci(0x1F,0x5)", 0},
    {nullptr, 0},
};

}  // namespace bootmanager
