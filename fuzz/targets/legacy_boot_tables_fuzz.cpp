// The vendor boot-order table and the BBS entries as the legacy BIOS hands
// them over: a BBS table of 256 entries, HDD_INFO of two channel pairs, the
// legacy region with its "VBI$" block, and device paths for the entries.
// Every write must stay inside the region and the BBS table (ASan).
//
// Input: | booted index (2) | channel status 0 and 1 (2 each) | block placement (1) |
//        | block segment (2) | block offset (2) | table bytes (1 length + bytes) |
//        then entries until the input is used up:
//        | index (1) | 69 entry bytes | path length (1) | path bytes |
#include <cstring>
#include <vector>

#include "fuzz/support/boot_manager_platform.h"
#include "fuzz/support/fuzz_input.h"
#include "legacy/usb_bbs_entries.h"
#include "legacy/vendor_boot_table.h"

namespace {

using namespace bootmanager;

constexpr UINT16 kEntries = 256;
constexpr UINTN kBlockAt = 0x100;
constexpr UINT32 kDefaultTable = 0xF0000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPlatform& platform = fuzz::BootManagerPlatform();
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);

  const UINT16 booted = input.TakeU16();
  std::vector<UINT8> hddInfo(2 * HDD_INFO_SIZE, 0);
  for (UINTN channel = 0; channel < 2; ++channel) {
    const UINT16 status = input.TakeU16();
    std::memcpy(&hddInfo[channel * HDD_INFO_SIZE], &status, sizeof(status));
  }
  std::vector<UINT8> region(LEGACY_REGION_SIZE, 0);
  const UINT8 placement = input.TakeByte();
  UINT16 segment = input.TakeU16();
  UINT16 offset = input.TakeU16();
  if ((placement & 1) == 0) {  // mostly a table that can be found
    segment = static_cast<UINT16>(kDefaultTable >> 4);
    offset &= 0x0F;
  }
  // The block lands on any 16-byte boundary, the last ones included.
  const UINTN blockAt = (placement & 2) ? LEGACY_REGION_SIZE - 16 : kBlockAt;
  std::memcpy(&region[blockAt], "VBI$", 4);
  std::memcpy(&region[blockAt + 4], &offset, 2);
  std::memcpy(&region[blockAt + 6], &segment, 2);
  const std::vector<UINT8> tableBytes = input.TakeBytes(input.TakeByte());
  if (!tableBytes.empty())
    std::memcpy(&region[kDefaultTable - LEGACY_REGION_BASE], tableBytes.data(), tableBytes.size());

  std::vector<UINT8> bbs(kEntries * BBS_TABLE_ENTRY_SIZE, 0);
  for (UINTN i = 0; i < kEntries; ++i) bbs[i * BBS_TABLE_ENTRY_SIZE] = bbs[i * BBS_TABLE_ENTRY_SIZE + 1] = 0xFF;
  std::vector<std::vector<UINT8>> paths(kEntries);
  const BbsTable table(WritableByteView(bbs.data(), bbs.size()), kEntries);
  while (!input.Empty()) {
    const UINT8 index = input.TakeByte();
    const std::vector<UINT8> entry = input.TakeBytes(BBS_TABLE_ENTRY_SIZE);
    if (!entry.empty()) std::memcpy(&bbs[index * BBS_TABLE_ENTRY_SIZE], entry.data(), entry.size());
    paths[index] = input.TakeBytes(input.TakeByte());
    // Some entries are made the way the driver makes them for USB devices.
    if (index >= 200 && index <= kUsbBbsLastIndex && entry.size() > 6 && (entry[0] & 0x80)) {
      const USB_BBS_DEVICE device = {static_cast<UINT16>(entry[1] & 3), entry[2], entry[3], entry[4], entry[5], entry[6]};
      const UINT16 free = FreeUsbBbsIndex(table, device.DeviceType);
      if (free != 0) FillUsbBbsEntry(table, free, device, ByteView(paths[index].data(), paths[index].size()));
    }
  }

  std::vector<ByteView> views(kEntries);
  for (UINTN i = 0; i < kEntries; ++i) views[i] = ByteView(paths[i].data(), paths[i].size());
  WritableByteView vendorTable;
  if (!EFI_ERROR(FindVendorBootTable(WritableByteView(region.data(), region.size()), LEGACY_REGION_BASE,
                                     &vendorTable))) {
    if (vendorTable.Data() < region.data() || vendorTable.Data() + vendorTable.Size() != region.data() + region.size())
      __builtin_trap();  // the table must end with the region
    const LEGACY_BOOT_ORDER_CONTEXT context = {vendorTable, table, ByteView(hddInfo.data(), hddInfo.size()),
                                               views.data()};
    WriteLegacyBootOrder(context, booted);
  }
  platform.EndInput();
  return 0;
}
