// The boot option providers of the device classes. Every class follows one
// pattern per group: connect the group's controllers, install the option
// ROMs it names, find the candidates of its match list, keep those that the
// class's filter accepts and describe them. The classes differ only in which
// of those steps run on each call, which is what ProviderTraits says.
#include "devices/device_class_providers.h"

#include "devices/boot_descriptions.h"
#include "devices/boot_option_providers.h"
#include "devices/boot_device_type.h"
#include "devices/device_connection.h"
#include "devices/device_filters.h"
#include "devices/device_matching.h"
#include "devices/option_rom_lists.h"
#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/wide_string.h"
#include "tables/provider_tables.h"
#include "tables/table_device_path.h"
#include "uefi/load_option.h"

namespace bootmanager {
namespace {

// How often a group's controllers are connected and its option ROMs installed: on each call, or
// until this has succeeded once.
enum class Connect : UINT8 { EveryCall, Once };

// What a class provider is made of: its groups, searched by the shared group
// functions below, and the steps, filter and descriptions of its class.
struct ProviderTraits : PROVIDER_GROUPS {
  // Indexed by group number, so the table needs at least GroupCount rows.
  const PROVIDER_GROUP_LISTS* Groups;
  Connect PathsConnect;     // GetDevicePaths; Once shares the flags with GetBootOptions
  Connect ListConnect;      // GetBootOptions
  bool InstallRomsForList;  // the ROMs of the connect list's devices
  bool InstallRomsByClass;  // the ROMs of the option-ROM class list
  BOOLEAN* ConnectedOnce;   // one flag per group, false at load
  // forBoot: the device must also be ready to boot now (a medium inserted).
  bool (*Filter)(const EFI_DEVICE_PATH_PROTOCOL* path, bool forBoot);
  // Returns pool memory, which NewEntry takes over.
  CHAR16* (*Describe)(const EFI_DEVICE_PATH_PROTOCOL* path);
};

// Declared ahead of their definitions because ClassGroups stores their addresses in the constant
// traits below.
EFI_STATUS GroupGetDevicePaths(const PROVIDER_GROUPS& Provider, UINT8 group, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                    UINTN* Count);
EFI_STATUS GroupGetBootOptions(const PROVIDER_GROUPS& Provider, UINT8 group, BOOT_OPTION_PROVIDER_ENTRY** List);

constexpr PROVIDER_GROUPS ClassGroups(UINTN groupCount) {
  return {groupCount, GroupGetDevicePaths, GroupGetBootOptions};
}

// Descriptions are freed along with their entry, so a literal has to be copied to the pool before
// it can serve as one.
CHAR16* CopyText(const CHAR16* text) { return static_cast<CHAR16*>(AllocateCopyBootPool(WideStrSize(text), text)); }

bool LastNodeIsScsi(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path);
  return last != nullptr && (last->Type & 0x7F) == MESSAGING_DEVICE_PATH && last->SubType == MSG_SCSI_DP;
}

bool AtaHddFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) { return IsAtaHardDisk(path); }
// A drive without a disc passes when options are listed, but not when paths to boot from are
// wanted.
bool AtapiCdFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool forBoot) {
  BOOLEAN present = false;
  return IsAtapiCd(path, &present) && (!forBoot || present);
}
bool LanFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) { return IsNetworkBootDevice(path); }
bool UsbHddFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) {
  return IsUsbBlockDeviceOfKind(path, USB_BLOCK_DEVICE_HARD_DISK);
}
bool UsbFddFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) {
  return IsUsbBlockDeviceOfKind(path, USB_BLOCK_DEVICE_FLOPPY);
}
bool UsbCdFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool forBoot) {
  if (!IsUsbBlockDeviceOfKind(path, USB_BLOCK_DEVICE_CD_DVD)) return false;
  // Listing stops here, so the medium is probed only when the device is about to be booted.
  if (!forBoot) return true;
  BOOLEAN present = false;
  ProbeRemovableMedia(path, &present);
  return present;
}
bool BevFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) { return IsBbsNodeOfType(path, 0x80); }
bool SdCardFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) { return IsSdCard(path); }
bool IsaFloppyFilter(const EFI_DEVICE_PATH_PROTOCOL* path, bool) { return IsIsaFloppy(path); }

CHAR16* DescribeAtaHdd(const EFI_DEVICE_PATH_PROTOCOL* path) {
  CHAR16* text = DescribeAtaDevice(path);
  // The fixed text is used when the device yields no description of its own; the last node decides
  // whether it mentions SCSI.
  return text != nullptr ? text : CopyText(LastNodeIsScsi(path) ? u"SCSI DISK" : u"DISK");
}
CHAR16* DescribeAtapiCd(const EFI_DEVICE_PATH_PROTOCOL* path) {
  CHAR16* text = DescribeAtaDevice(path);
  return text != nullptr ? text : CopyText(LastNodeIsScsi(path) ? u"SCSI DVD/CDROM" : u"DVD/CDROM");
}
CHAR16* DescribeSdCard(const EFI_DEVICE_PATH_PROTOCOL*) { return CopyText(u"SD Card"); }

// These flags live as long as the driver stays loaded. Once set, a flag is not cleared, so a group
// marked as connected is not prepared again by a call that uses Once.
constinit BOOLEAN mAtaHddConnected[kAtaHddGroupCount] = {};
constinit BOOLEAN mAtapiCdConnected[kAtapiCdGroupCount] = {};
constinit BOOLEAN mPciLanConnected[kPciLanGroupCount] = {};
constinit BOOLEAN mUsbHddConnected[kUsbGroupCount] = {};
constinit BOOLEAN mUsbFddConnected[kUsbGroupCount] = {};
constinit BOOLEAN mUsbCdConnected[kUsbGroupCount] = {};
constinit BOOLEAN mBevConnected[kBevGroupCount] = {};
constinit BOOLEAN mSdCardConnected[kSdCardGroupCount] = {};
constinit BOOLEAN mIsaFloppyConnected[kIsaFloppyGroupCount] = {};

// Booting reconnects the disks each time, while listing does so until it has succeeded once. Since
// only the listing uses Once here, a boot call neither reads nor sets the flag.
constexpr ProviderTraits kAtaHdd = {ClassGroups(kAtaHddGroupCount), AtaHddGroups, Connect::EveryCall, Connect::Once,
                                    true, true, mAtaHddConnected, AtaHddFilter, DescribeAtaHdd};
constexpr ProviderTraits kAtapiCd = {ClassGroups(kAtapiCdGroupCount), AtapiCdGroups, Connect::EveryCall, Connect::Once,
                                     true, true, mAtapiCdConnected, AtapiCdFilter, DescribeAtapiCd};
constexpr ProviderTraits kPciLan = {ClassGroups(kPciLanGroupCount), PciLanGroups, Connect::EveryCall,
                                    Connect::EveryCall, true, true, mPciLanConnected, LanFilter, DescribeNetworkDevice};
// Both calls use Once and so share one flag per group. Whichever succeeds first, with its own
// connect list, spares the other its preparation.
constexpr ProviderTraits kUsbHdd = {ClassGroups(kUsbGroupCount), UsbHddGroups, Connect::Once, Connect::Once,
                                    false, false, mUsbHddConnected, UsbHddFilter, DescribeUsbDevice};
constexpr ProviderTraits kUsbFdd = {ClassGroups(kUsbGroupCount), UsbFddGroups, Connect::EveryCall, Connect::Once,
                                    false, false, mUsbFddConnected, UsbFddFilter, DescribeUsbDevice};
constexpr ProviderTraits kUsbCd = {ClassGroups(kUsbGroupCount), UsbCdGroups, Connect::EveryCall, Connect::Once,
                                   false, false, mUsbCdConnected, UsbCdFilter, DescribeUsbDevice};
// This class, the SD card and the ISA floppy share one group table, so they are told apart by
// their steps, filter and description.
constexpr ProviderTraits kBev = {ClassGroups(kBevGroupCount), EmptyProviderGroups, Connect::EveryCall,
                                 Connect::EveryCall, true, false, mBevConnected, BevFilter, DescribeBevDevice};
constexpr ProviderTraits kSdCard = {ClassGroups(kSdCardGroupCount), EmptyProviderGroups, Connect::EveryCall,
                                    Connect::EveryCall, false, false, mSdCardConnected, SdCardFilter, DescribeSdCard};
constexpr ProviderTraits kIsaFloppy = {ClassGroups(kIsaFloppyGroupCount), EmptyProviderGroups, Connect::EveryCall,
                                       Connect::Once, false, false, mIsaFloppyConnected, IsaFloppyFilter,
                                       DescribeIsaFloppy};

// Connect steps 1 to 3 of a group: controllers, then option ROMs.
EFI_STATUS PrepareGroup(const ProviderTraits& traits, const CONNECT_LIST_ENTRY* connectList,
                        const PROVIDER_GROUP_LISTS& lists) {
  // Connecting comes first so that the devices exist when their option ROMs are looked for. Its
  // outcome is not checked, nor is that of the per-list ROM installation; only the by-class step
  // can make the group fail.
  ConnectDevicePathList(connectList);
  if (traits.InstallRomsForList) InstallOptionRomsForList(connectList);
  if (traits.InstallRomsByClass) return InstallOptionRomsByPciClass(lists.OptionRomClassList);
  return EFI_SUCCESS;
}

EFI_STATUS FindCandidates(const PROVIDER_GROUP_LISTS& lists, EFI_DEVICE_PATH_PROTOCOL** paths, UINTN* count) {
  // A group without a match list counts as having no devices, which ends its search with
  // EFI_NOT_FOUND.
  if (lists.MatchList == nullptr) return EFI_NOT_FOUND;
  return FindDevicesByMatchList(lists.MatchList, paths, count);
}

// Prepares a group on every call, or only on its first when the provider
// keeps a connected-once flag for that call.
EFI_STATUS PrepareGroupWhen(const ProviderTraits& traits, Connect when, const CONNECT_LIST_ENTRY* connectList,
                            UINT8 group) {
  // With EveryCall the flag is not even read, so a flag set by the other call does not suppress
  // this preparation.
  if (when == Connect::Once && traits.ConnectedOnce[group]) return EFI_SUCCESS;
  EFI_STATUS status = PrepareGroup(traits, connectList, traits.Groups[group]);
  // Returning before the flag is set means that a failed preparation is tried again on the next
  // call.
  if (EFI_ERROR(status)) return status;
  if (when == Connect::Once) traits.ConnectedOnce[group] = true;
  return EFI_SUCCESS;
}

// The group functions of every class provider, one copy for all classes.
EFI_STATUS GroupGetDevicePaths(const PROVIDER_GROUPS& Provider, UINT8 group, EFI_DEVICE_PATH_PROTOCOL** Paths,
                                    UINTN* Count) {
  // The downcast holds because ClassGroups, which puts this function into a table, is used only to
  // build ProviderTraits. A plain PROVIDER_GROUPS such as kCdRom must bring its own group
  // functions.
  const auto& Traits = static_cast<const ProviderTraits&>(Provider);
  *Paths = nullptr;
  *Count = 0;
  const PROVIDER_GROUP_LISTS& lists = Traits.Groups[group];
  EFI_STATUS status = PrepareGroupWhen(Traits, Traits.PathsConnect, lists.ConnectList, group);
  if (EFI_ERROR(status)) return status;
  // Owns the candidate list and frees it on every return below; the caller receives a separate
  // list holding just the accepted paths.
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> found;
  UINTN foundCount = 0;
  status = FindCandidates(lists, found.Out(), &foundCount);
  if (EFI_ERROR(status)) return status;
  // Two passes over the found list: the size of the kept paths, then the copy.
  UINTN size = 0;
  UINTN kept = 0;
  const EFI_DEVICE_PATH_PROTOCOL* path = found.Get();
  // The paths lie one behind another in a single block, so each is reached from the one before it.
  // A null from NextPackedDevicePath ends the walk even if foundCount promised more.
  for (UINTN i = 0; i < foundCount && path != nullptr; ++i, path = NextPackedDevicePath(path)) {
    if (!Traits.Filter(path, true)) continue;
    size += DevicePathSize(path);
    ++kept;
  }
  // Also keeps a zero-byte allocation from being requested when the filter rejects all candidates.
  if (kept == 0) return EFI_NOT_FOUND;
  auto* buffer = static_cast<UINT8*>(AllocateBootPool(size));
  if (buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN offset = 0;
  path = found.Get();
  for (UINTN i = 0; i < foundCount && path != nullptr; ++i, path = NextPackedDevicePath(path)) {
    if (!Traits.Filter(path, true)) continue;
    const UINTN pathSize = DevicePathSize(path);
    // A device that changed between the passes must not overrun the buffer.
    if (offset + pathSize > size) break;
    MoveMemory(buffer + offset, path, pathSize);
    offset += pathSize;
    // Counts what was really copied, which can be less than kept when a filter answers differently
    // the second time.
    ++*Count;
  }
  *Paths = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(buffer);
  return *Count == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

BOOT_OPTION_PROVIDER_ENTRY* NewEntry(const EFI_DEVICE_PATH_PROTOCOL* path, UINT8 group, CHAR16* description) {
  // Takes ownership of description at once, so it is freed on each failure return and callers need
  // not clean it up.
  PoolBuffer<CHAR16> text(description);
  // The zeroed memory leaves Next null, so the new entry ends the list as soon as it is linked.
  auto* entry = static_cast<BOOT_OPTION_PROVIDER_ENTRY*>(AllocateZeroBootPool(sizeof(BOOT_OPTION_PROVIDER_ENTRY)));
  if (entry == nullptr) return nullptr;
  const UINTN size = DevicePathSize(path);
  // The entry gets its own copy because path points into the candidate list, which is freed when
  // the group's search ends.
  entry->DevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(AllocateCopyBootPool(size, path));
  // The size field has 16 bits: 65535 still fits, but 65536 would be stored as 0, so a longer path
  // is refused.
  if (entry->DevicePath == nullptr || size > 0xFFFF) {
    ReleasePool(entry->DevicePath);
    ReleasePool(entry);
    return nullptr;
  }
  entry->DevicePathSize = static_cast<UINT16>(size);
  entry->InstanceCount = 1;
  entry->GroupIndex = group;
  entry->Attributes = LOAD_OPTION_ACTIVE;
  // Hands the text to the entry; from here on it is freed with the entry and no longer by the
  // local buffer.
  entry->Description = text.Release();
  return entry;
}

EFI_STATUS GroupGetBootOptions(const PROVIDER_GROUPS& Provider, UINT8 group, BOOT_OPTION_PROVIDER_ENTRY** List) {
  const auto& Traits = static_cast<const ProviderTraits&>(Provider);
  const PROVIDER_GROUP_LISTS& lists = Traits.Groups[group];
  EFI_STATUS status = PrepareGroupWhen(Traits, Traits.ListConnect, lists.ListingConnectList, group);
  if (EFI_ERROR(status)) return status;
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> found;
  UINTN foundCount = 0;
  status = FindCandidates(lists, found.Out(), &foundCount);
  if (EFI_ERROR(status)) return status;
  // Entries are appended, so what earlier groups put into the list stays in front. *List must
  // therefore be null or a valid list on entry.
  BOOT_OPTION_PROVIDER_ENTRY** tail = List;
  while (*tail != nullptr) tail = &(*tail)->Next;
  const EFI_DEVICE_PATH_PROTOCOL* path = found.Get();
  for (UINTN i = 0; i < foundCount && path != nullptr; ++i, path = NextPackedDevicePath(path)) {
    // Passing false keeps an empty CD drive in the list, although GroupGetDevicePaths would leave
    // it out until a disc is inserted.
    if (!Traits.Filter(path, false)) continue;
    BOOT_OPTION_PROVIDER_ENTRY* entry = NewEntry(path, group, Traits.Describe(path));
    // Entries linked so far stay in *List, and freeing them is left to the caller.
    if (entry == nullptr) return EFI_OUT_OF_RESOURCES;
    *tail = entry;
    tail = &entry->Next;
  }
  // Finding candidates but accepting none is still a success here; ProviderGetBootOptions judges
  // whether the whole list is empty.
  return EFI_SUCCESS;
}

// "CD-ROM:" stands for two classes: each group gives the USB CD node, then
// the ATAPI CD node, which the boot path expands again through their own
// providers.
EFI_STATUS CdRomGroupGetDevicePaths(const PROVIDER_GROUPS&, UINT8, EFI_DEVICE_PATH_PROTOCOL** Paths, UINTN* Count) {
  // The results are appended without clearing Paths and Count first, so both must come in as null
  // and 0. The group number plays no part.
  for (const CHAR16* text : CdRomMemberList) {
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> node;
    // A text that gives no node is skipped, so one usable member is enough for the group to
    // succeed.
    if (EFI_ERROR(TableTextToDevicePath(text, node.Out())) || !node) continue;
    EFI_STATUS status = AppendPackedDevicePaths(node.Get(), 1, Paths, Count);
    if (EFI_ERROR(status)) {
      // A failed append drops the nodes gathered before it as well, so the caller sees either a
      // complete result or none.
      ReleasePool(*Paths);
      *Paths = nullptr;
      *Count = 0;
      return status;
    }
  }
  return *Count == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

// Adds no entries: the drives are listed by the USB CD and ATAPI CD providers, and listing them
// here too would show them twice.
EFI_STATUS CdRomGroupGetBootOptions(const PROVIDER_GROUPS&, UINT8, BOOT_OPTION_PROVIDER_ENTRY**) { return EFI_SUCCESS; }

constexpr PROVIDER_GROUPS kCdRom = {kCdRomGroupCount, CdRomGroupGetDevicePaths, CdRomGroupGetBootOptions};

// The members of a provider: the skeleton with the provider's groups in
// place of This.
template <const auto& Provider>
EFI_STATUS EFIAPI GetDevicePaths(BOOT_OPTION_PROVIDER_PROTOCOL*, UINT8* Indexes, UINTN IndexCount, VOID** Paths,
                                 UINTN* Count) {
  return ProviderGetDevicePaths(&Provider, Indexes, IndexCount, Paths, Count);
}

// The protocol call carries no group table, so the table is a template argument and each provider
// gets its own function with its address built in.
template <const auto& Provider>
EFI_STATUS EFIAPI GetBootOptions(BOOT_OPTION_PROVIDER_PROTOCOL*, UINT8* Indexes, UINTN IndexCount,
                                 BOOT_OPTION_PROVIDER_ENTRY** List) {
  return ProviderGetBootOptions(&Provider, Indexes, IndexCount, List);
}

// The legacy boot provider finds nothing: its node tells the boot path to
// boot through the legacy BIOS instead of expanding.
EFI_STATUS EFIAPI LegacyGetDevicePaths(BOOT_OPTION_PROVIDER_PROTOCOL*, UINT8*, UINTN, VOID** Paths, UINTN* Count) {
  // Both outputs are optional here, and they are cleared so that a caller who looks at the count
  // instead of the status also sees nothing found.
  if (Paths != nullptr) *Paths = nullptr;
  if (Count != nullptr) *Count = 0;
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI LegacyGetBootOptions(BOOT_OPTION_PROVIDER_PROTOCOL*, UINT8*, UINTN,
                                       BOOT_OPTION_PROVIDER_ENTRY** List) {
  if (List == nullptr) return EFI_INVALID_PARAMETER;
  *List = nullptr;
  // An empty list is a success for this provider, whereas the shared skeleton answers
  // EFI_NOT_FOUND for one.
  return EFI_SUCCESS;
}

// Ties a group table to a protocol instance at compile time. Provider must have static storage,
// since the generated members keep its address.
template <const auto& Provider>
constexpr BOOT_OPTION_PROVIDER_PROTOCOL ProviderOf() {
  return {sizeof(BOOT_OPTION_PROVIDER_PROTOCOL), GetDevicePaths<Provider>, GetBootOptions<Provider>};
}

// With constinit the instances are complete when the image is loaded, so they can be installed
// without any constructor having run.
constinit BOOT_OPTION_PROVIDER_PROTOCOL mIsaFloppyProvider = ProviderOf<kIsaFloppy>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mAtaHddProvider = ProviderOf<kAtaHdd>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mAtapiCdProvider = ProviderOf<kAtapiCd>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mPciLanProvider = ProviderOf<kPciLan>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mUsbCdProvider = ProviderOf<kUsbCd>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mUsbFddProvider = ProviderOf<kUsbFdd>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mUsbHddProvider = ProviderOf<kUsbHdd>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mCdRomProvider = ProviderOf<kCdRom>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mLegacyProvider = {sizeof(BOOT_OPTION_PROVIDER_PROTOCOL), LegacyGetDevicePaths,
                                                           LegacyGetBootOptions};
constinit BOOT_OPTION_PROVIDER_PROTOCOL mBevProvider = ProviderOf<kBev>();
constinit BOOT_OPTION_PROVIDER_PROTOCOL mSdCardProvider = ProviderOf<kSdCard>();

}  // namespace

// RegisterBootOptionProviders installs the rows in this order. A new provider needs a row here and
// a higher kBootOptionProviderCount; a count above the number of rows would leave null entries for
// it to install.
const BOOT_OPTION_PROVIDER_REGISTRATION BootOptionProviders[kBootOptionProviderCount] = {
    {&ISA_FLOPPY_BOOT_OPTION_PROVIDER_GUID, &mIsaFloppyProvider},
    {&ATA_HDD_BOOT_OPTION_PROVIDER_GUID, &mAtaHddProvider},
    {&ATAPI_CD_BOOT_OPTION_PROVIDER_GUID, &mAtapiCdProvider},
    {&PCI_LAN_BOOT_OPTION_PROVIDER_GUID, &mPciLanProvider},
    {&USB_CD_BOOT_OPTION_PROVIDER_GUID, &mUsbCdProvider},
    {&USB_FDD_BOOT_OPTION_PROVIDER_GUID, &mUsbFddProvider},
    {&USB_HDD_BOOT_OPTION_PROVIDER_GUID, &mUsbHddProvider},
    {&CDROM_BOOT_OPTION_PROVIDER_GUID, &mCdRomProvider},
    {&LEGACY_BOOT_OPTION_PROVIDER_GUID, &mLegacyProvider},
    {&BEV_BOOT_OPTION_PROVIDER_GUID, &mBevProvider},
    {&SD_CARD_BOOT_OPTION_PROVIDER_GUID, &mSdCardProvider},
};

}  // namespace bootmanager
