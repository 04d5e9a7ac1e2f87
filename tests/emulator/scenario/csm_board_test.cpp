// A board that declares a CSM gets the legacy BIOS model with its entries.
#include <gtest/gtest.h>

#include "emulator/core/platform.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/board_devices.h"
#include "emulator/scenario/board_file.h"
#include "emulator/scenario/json_reader.h"

namespace emulator {
namespace {

// Declares a board with a "csm" section in JSON and checks that each part of it can be read back
// from the CsmModel that BoardDevices creates. ParseBoard turns the text into a description,
// BoardDevices builds from that, and the checks read table bytes and low memory directly. No
// controller is connected in these tests, so the tables and protocols must exist from construction
// alone. The other tests cover a board without the section and declarations that ParseBoard has to
// reject.
const char kBoard[] = R"json({
  "name": "legacy",
  "csm": {
    "bbs": [ {"path": "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)", "class": 1, "type": 2,
              "description": "SATA: WDC WD10", "bus": 0, "device": 31, "function": 2},
             {"index": 17, "path": "PciRoot(0x0)/Pci(0x19,0x0)", "type": "0x80", "priority": 0} ],
    "hdd_info": [ {"channel": 0, "status": 1, "device": 31, "function": 2} ],
    "smm_functions": [ {"index": 1, "data": "0x42"} ],
    "smm_port": "0xB3",
    "vendor_table": {"signature": "0xFC000", "segment": "0xF000", "offset": "0xC010"}
  }
})json";

TEST(CsmBoard, DeclaredEntriesAndTablesAreInTheLegacyBiosModel) {
  const BoardDescription board = ParseBoard(kBoard, "legacy.json");
  Platform platform;
  BoardDevices devices(board, {});
  CsmModel* csm = devices.Csm();
  ASSERT_NE(csm, nullptr);
  // The first "bbs" entry gives no index and lands in slot 0, while the second asks for slot 17
  // and is looked up there.
  EXPECT_EQ(csm->BbsEntryBytes(0)[BBS_DEVICE_TYPE_OFFSET], 2);
  EXPECT_EQ(csm->BbsEntryBytes(0)[BBS_DEVICE_OFFSET], 31);
  EXPECT_EQ(csm->BbsEntryBytes(17)[BBS_DEVICE_TYPE_OFFSET], 0x80);
  // An entry starts with its 16-bit boot priority, so this reads the declared "priority" of 0 at
  // 17 entry sizes into the table.
  EXPECT_EQ(csm->Low().ReadU16(kBbsTableAddress + 17 * BBS_TABLE_ENTRY_SIZE), 0);
  const auto sata = TextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)");
  ASSERT_NE(csm->DevicePathTable()[0], nullptr);
  EXPECT_EQ(path_bytes::Copy(csm->DevicePathTable()[0]), *sata);
  EXPECT_EQ(csm->Low().ReadU16(kHddInfoAddress), HDD_PRIMARY);
  // The address is the one "vendor_table" gives as its signature.
  EXPECT_EQ(csm->Low().ReadU32(0xFC000), 0x24494256u);
  EXPECT_NE(platform.Handles().HandlesWith(EFI_LEGACY_REGION_PROTOCOL_GUID).size(), 0u);
  EXPECT_NE(platform.Handles().HandlesWith(LEGACY_SMM_INFO_PROTOCOL_GUID).size(), 0u);
}

TEST(CsmBoard, WithoutACsmThereIsNoLegacyBios) {
  const BoardDescription board = ParseBoard(R"({"name": "uefi-only"})", "uefi.json");
  Platform platform;
  BoardDevices devices(board, {});
  EXPECT_EQ(devices.Csm(), nullptr);
  EXPECT_TRUE(platform.Handles().HandlesWith(EFI_LEGACY_BIOS_PROTOCOL_GUID).empty());
}

TEST(CsmBoard, MalformedDeclarationsAreRefused) {
  // The text with a device path needs the longer raw string delimiter, because the path's closing
  // parenthesis and quote would end a plain R"(...)" literal.
  const char* kBad[] = {
      R"({"name": "b", "csm": {"vendor_table": {"signature": "0xFC008", "segment": 0, "offset": 0}}})",
      R"({"name": "b", "csm": {"bbs": [ {"index": 256} ]}})",
      R"({"name": "b", "csm": {"smm_functions": [ {"index": 14} ]}})",
      R"json({"name": "b", "csm": {"bbs": [ {"path": "Pci(0xZZ,0x0)"} ]}})json",
      R"({"name": "b", "csm": {"bios": 1}})",
  };
  for (const char* text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseBoard(text, "bad.json"), ScenarioFileError);
  }
}

}  // namespace
}  // namespace emulator
