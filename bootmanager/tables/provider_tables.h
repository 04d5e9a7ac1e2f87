// The board tables of the boot option providers: for each group of a
// provider, the controllers to connect, the PCI devices whose legacy option
// ROM is installed first, and where its candidates are found.
#pragma once

#include "tables/connect_lists.h"

namespace bootmanager {

struct PROVIDER_GROUP_LISTS {
  const CONNECT_LIST_ENTRY* ConnectList;          // connected before the devices are searched
  const CONNECT_LIST_ENTRY* ListingConnectList;   // the same for GetBootOptions, where it differs
  const PCI_CLASS_ROM_ENTRY* OptionRomClassList;  // null: none
  const MATCH_LIST_ENTRY* MatchList;              // null: the group yields nothing
};

constexpr UINTN kAtaHddGroupCount = 10;
constexpr UINTN kAtapiCdGroupCount = 10;
constexpr UINTN kPciLanGroupCount = 9;
constexpr UINTN kUsbGroupCount = 10;
constexpr UINTN kBevGroupCount = 5;
constexpr UINTN kSdCardGroupCount = 5;
constexpr UINTN kIsaFloppyGroupCount = 2;
constexpr UINTN kCdRomGroupCount = 2;

extern const PROVIDER_GROUP_LISTS AtaHddGroups[kAtaHddGroupCount];
extern const PROVIDER_GROUP_LISTS AtapiCdGroups[kAtapiCdGroupCount];
extern const PROVIDER_GROUP_LISTS PciLanGroups[kPciLanGroupCount];
extern const PROVIDER_GROUP_LISTS UsbHddGroups[kUsbGroupCount];
extern const PROVIDER_GROUP_LISTS UsbFddGroups[kUsbGroupCount];
extern const PROVIDER_GROUP_LISTS UsbCdGroups[kUsbGroupCount];
// BEV, SD card and ISA floppy groups: all lists empty on this board.
extern const PROVIDER_GROUP_LISTS EmptyProviderGroups[kBevGroupCount];

// The classes that a "CD-ROM:" option stands for, tried in this order.
extern const CHAR16* const CdRomMemberList[2];

}  // namespace bootmanager
