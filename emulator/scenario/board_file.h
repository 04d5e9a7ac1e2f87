// Board descriptions in files (boards/<name>/board.json).
//
// {
//   "name": "reference",
//   "firmware_volume": "GUID",          // the name of the volume holding firmware_files
//   "framework_firmware_volume": false, // that volume also carries the Framework volume protocol
//   "bios_id": "CVPC1000.86C.0043.R01.2406101530",   // the BIOS version file's id
//   "chipset": "reference",             // chipset registers, processor and ACPI tables of that model
//   "setup_variables": "reference",     // the setup variables a first boot finds in flash
//   "end_of_dxe": {"defer_images": true, "lock_global_variables": true},   // what the end of DXE closes
//   "pci": [ {"name": "sata", "location": "00:1F.2", "vendor": "0x8086", "device": "0x2822",
//             "class": "0x010601", "revision": 0, "subsystem_vendor": 0, "subsystem": 0,
//             "config": [ {"offset": "0x40", "hex": "01 02"} ]} ],
//   "disks": [ {"name": "system-disk", "controller": "sata", "port": 0, "device": "0xFFFF", "ide": false,
//               "media": "hard-disk" | "cdrom" | "floppy", "removable": false, "block_size": 512,
//               "blocks": 262144, "model": "...", "serial": "...", "guid": "GUID",
//               "table": "gpt" | "mbr" | "none",
//               "partitions": [ {"efi_system": true, "blocks": 131072, "guid": "GUID", "label": "EFI",
//                                "file_system": true,
//                                "files": [ {"path": "\\EFI\\BOOT\\BOOTX64.EFI", "program": "osloader"},
//                                           {"path": "\\notes.txt", "hex": "68 69"} ]} ]} ],
//   "usb": [ {"controller": "00:14.0", "port": 0, "kind": "keyboard" | "mass-storage",
//             "vendor": "0x046D", "product": "0xC31C", "disk": { ...a disk without controller... }} ],
//   "keyboards": [ {"controller": "lpc"} ],                                  // one at most
//   "serial_ports": [ {"controller": "lpc", "terminal": "pc-ansi"} ],        // one at most: COM1
//   "displays": [ {"controller": "graphics", "width": 1024, "height": 768} ],
//   "network_cards": [ {"controller": "lan", "mac": "00:15:17:12:34:56", "pxe": true,        // one at most
//                       "pxe_server": {"program": "osloader", "boot_file": "bootx64.efi", "ipv6": false}} ],
//   "firmware_files": [ {"name": "GUID", "kind": "driver" | "application", "program": "setup",
//                        "ui_name": "Setup", "depends_on": ["GUID", ...], "on_request": false} ],
//   "csm": {"bbs": [ {"index": 0, "path": "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)",
//                     "priority": "0xFFFE", "bus": 0, "device": 31, "function": 2, "class": 1,
//                     "subclass": 6, "type": 2, "description": "SATA: WDC WD10",
//                     "vendor0": 0, "vendor1": 0} ],            // index: the first unused when absent
//           "hdd_info": [ {"channel": 0, "status": 1, "bus": 0, "device": 31, "function": 2} ],
//           "smm_functions": [ {"index": 1, "data": "0x42"} ], "smm_port": "0xB2",
//           "vendor_table": {"signature": "0xFC000", "segment": "0xF000", "offset": "0xC010"}}
// }
//
// Numbers are JSON numbers or "0x..." strings. Every reference to a PCI
// function must resolve, names and locations must be unique, and a function
// behind a bridge must come after that bridge.
#pragma once

#include <string>
#include <string_view>

#include "emulator/scenario/board_description.h"

namespace emulator {

class JsonNode;

// Throw ScenarioFileError with the file, the member and what was wrong.
BoardDescription ParseBoard(std::string_view text, const std::string& source);
BoardDescription ReadBoardFile(const std::string& file);
// The board of a JSON node already parsed (a scenario may hold its board inline).
BoardDescription BoardFromJson(const JsonNode& node);

// A list of firmware files, in the board's form (a scenario may add some).
std::vector<board::FirmwareFile> FirmwareFilesFromJson(const JsonNode& list);

// A board argument names a folder holding board.json, or the file itself.
std::string BoardFilePath(const std::string& folder_or_file);

}  // namespace emulator
