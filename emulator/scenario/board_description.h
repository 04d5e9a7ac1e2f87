// A board described as data: the PCI functions with their configuration
// space, the disks with partitions and files, USB devices, keyboards, serial
// ports, displays, network cards and the files of the firmware volume.
//
// PCI functions are named by their location from the root bridge, the form
// the device paths take:
//
//   "00:1F.2"           bus 0, device 0x1F, function 2  -> PciRoot(0x0)/Pci(0x1F,0x2)
//   "00:1C.0/00.0"      device 0 function 0 behind the  -> PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)
//                       bridge at 00:1C.0
//
// Devices name the function they hang off by that location or by the
// function's name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

// The parts of a board; in a namespace of their own, since the emulated
// devices that serve them carry the same names (a PS/2 keyboard description
// versus the PS/2 keyboard driver).
namespace board {

struct PciNode {
  UINT8 device = 0;
  UINT8 function = 0;
  auto operator<=>(const PciNode&) const = default;
};

// Bytes written over the configuration space built from the identity fields.
struct ConfigPatch {
  UINT16 offset = 0;
  std::vector<UINT8> bytes;
};

struct PciFunction {
  std::string name;               // "sata", "lan", ... (unique on the board)
  std::vector<PciNode> location;  // bridges first, the function itself last
  UINT16 vendor_id = 0x8086;
  UINT16 device_id = 0xFFFF;
  UINT32 class_code = 0;  // base class << 16 | sub-class << 8 | programming interface
  UINT8 revision = 0;
  UINT16 subsystem_vendor_id = 0;
  UINT16 subsystem_id = 0;
  std::vector<ConfigPatch> config;
  bool IsBridge() const { return (class_code >> 8) == 0x0604; }
};

constexpr size_t kPciConfigSpaceSize = 256;
// The configuration space of a function: the identity fields at their
// offsets (a bridge gets header type 1), then the patches in order.
std::array<UINT8, kPciConfigSpaceSize> ConfigSpaceBytes(const PciFunction& function);

// "00:1F.2" or "00:1C.0/00.0" -> nodes; nothing for any other form.
std::optional<std::vector<PciNode>> ParsePciLocation(std::string_view text);
std::string PciLocationText(const std::vector<PciNode>& location);
// "PciRoot(0x0)/Pci(0x1F,0x2)"
std::u16string PciDevicePathText(const std::vector<PciNode>& location);

struct DiskFile {
  std::string path;             // "\EFI\BOOT\BOOTX64.EFI"
  std::string program;          // an emulated program the file loads as; "" for plain data
  std::vector<UINT8> contents;  // plain data (ignored when program is set)
};

enum class PartitionTable { Gpt, Mbr, None };
enum class MediaKind { HardDisk, CdRom, Floppy };

// Partitions lie one after another from LBA 2048, as partitioning tools
// leave them.
struct Partition {
  bool efi_system = false;  // GPT type EFI system partition (MBR type 0xEF)
  UINT64 blocks = 0;
  std::optional<EFI_GUID> guid;  // GPT unique partition GUID; one made from the disk's name when absent
  std::string label;
  bool file_system = true;  // holds a FAT file system with `files`
  std::vector<DiskFile> files;
};

struct Disk {
  std::string name;
  std::string controller;  // PCI location or name; for USB, the USB device owns the disk
  UINT16 port = 0;         // SATA port, or IDE channel (0 primary, 1 secondary)
  UINT16 device = 0;       // IDE: 0 master, 1 slave; SATA: port-multiplier port (0xFFFF: none)
  bool ide = false;        // attached through an IDE-mode controller
  MediaKind media = MediaKind::HardDisk;
  bool removable = false;
  UINT32 block_size = 512;
  UINT64 blocks = 0;
  std::string model;
  std::string serial;
  std::optional<EFI_GUID> guid;  // GPT disk GUID; one made from the disk's name when absent
  // Hard disks: GPT or MBR, or None for one volume over the whole medium.
  // A CD holds one El Torito boot image with the first partition's files.
  PartitionTable table = PartitionTable::Gpt;
  std::vector<Partition> partitions;
};

enum class UsbDeviceKind { Keyboard, MassStorage };

struct UsbDevice {
  std::string controller;  // PCI location or name of the host controller
  UINT8 port = 0;          // root-hub port, from 0
  UsbDeviceKind kind = UsbDeviceKind::Keyboard;
  UINT16 vendor_id = 0;
  UINT16 product_id = 0;
  std::optional<Disk> disk;  // MassStorage: the medium
};

struct Ps2Keyboard {
  std::string controller;  // the LPC bridge
};

struct SerialPort {
  std::string controller;            // the LPC bridge
  std::string terminal = "pc-ansi";  // what the far end speaks: pc-ansi, vt100, vt100+, vt-utf8
};

// The monitor's preferred resolution (800x600 or 1024x768), from its EDID.
struct Display {
  std::string controller;  // the graphics function
  UINT32 width = 1024;
  UINT32 height = 768;
};

struct NetworkCard {
  std::string controller;
  std::array<UINT8, 6> mac{};
  bool pxe = true;  // a boot agent with load file and PXE
  // The boot server on the wire, when there is one: it offers `boot_file`
  // and serves the image of `program` (over IPv4, or IPv6 with ipv6).
  std::string server_program;
  std::string boot_file = "bootx64.efi";
  bool server_ipv6 = false;
};

enum class FirmwareFileKind { Driver, Application };

struct FirmwareFile {
  EFI_GUID name{};  // the file GUID
  FirmwareFileKind kind = FirmwareFileKind::Driver;
  std::string program;  // the emulated program it loads as
  std::string ui_name;  // "Setup", "Shell", ...
  // A driver waits until these protocols are installed (its dependency
  // expression), and with on_request also until someone asks for it
  // (Schedule), as the boot manager does with its extra drivers.
  std::vector<EFI_GUID> depends_on;
  bool on_request = false;
};

// What the firmware closes at the end of DXE (the EFI_END_OF_DXE_EVENT_GROUP
// signal): see emulator/runtime/end_of_dxe_rules.h.
struct EndOfDxe {
  bool defer_images = false;           // images from outside the firmware volumes wait for it
  bool lock_global_variables = false;  // afterwards only names UEFI defines under the global GUID
};

// The legacy BIOS (CSM), when the board has one.
struct BbsEntry {
  std::optional<UINT16> index;  // the first unused index when absent
  std::vector<UINT8> path;      // device-path bytes for the device-path table; empty: none
  UINT16 priority = 0xFFFE;     // unprioritized
  UINT32 bus = 0;
  UINT32 device = 0;
  UINT32 function = 0;
  UINT8 bbs_class = 0;
  UINT8 sub_class = 0;
  UINT16 type = 0xFF;
  std::optional<std::string> description;  // none: a zero string segment
  UINT32 vendor0 = 0;
  UINT32 vendor1 = 0;
};

struct HddInfo {
  UINT16 channel = 0;
  UINT16 status = 0;  // bit 0 primary, bit 1 secondary
  UINT32 bus = 0;
  UINT32 device = 0;
  UINT32 function = 0;
};

struct SmmFunction {
  UINT8 index = 0;  // 0-13, in the legacy BIOS's SMM table order
  UINT64 data = 0;
};

// The "VBI$" block and the table it names.
struct VendorTable {
  UINT32 signature = 0;  // 16-byte aligned, inside 0xE0000-0xFFFFF
  UINT16 segment = 0;
  UINT16 offset = 0;
};

struct Csm {
  std::vector<BbsEntry> bbs;
  std::vector<HddInfo> hdd_info;
  std::vector<SmmFunction> smm_functions;
  UINT8 smm_port = 0xB2;
  std::optional<VendorTable> vendor_table;
};

}  // namespace board

struct BoardDescription {
  std::string name;
  EFI_GUID firmware_volume{};  // the name of the volume that holds firmware_files
  // That volume carries the Framework volume protocol beside FV2, as older
  // firmware does (real firmware of today offers FV2 only).
  bool framework_firmware_volume = false;
  std::u16string bios_id;      // the BIOS version file's id text ("" for none)
  // Models the emulator knows by name, "" for none: "reference" is the
  // reference board's chipset registers, processor and ACPI table storage
  // file, and the setup variables its setup program stores.
  std::string chipset;
  std::string setup_variables;
  std::vector<board::PciFunction> pci;  // parents before their children
  std::vector<board::Disk> disks;
  std::vector<board::UsbDevice> usb;
  std::vector<board::Ps2Keyboard> keyboards;
  std::vector<board::SerialPort> serial_ports;
  std::vector<board::Display> displays;
  std::vector<board::NetworkCard> network_cards;
  std::vector<board::FirmwareFile> firmware_files;
  board::EndOfDxe end_of_dxe;
  std::optional<board::Csm> csm;  // a legacy BIOS with its BBS table; none: no CSM

  // A function by name or location text; null when none matches.
  const board::PciFunction* FindPci(std::string_view name_or_location) const;
};

// Where a function sits once the buses are numbered as a bus walk numbers
// them: bus 0 for the root, and each bridge's secondary bus the next free
// number in board order (the first bridge gets 1). A function whose bridge
// is not on the board is left out.
struct NumberedPciFunction {
  const board::PciFunction* function;
  UINT8 bus;
  UINT8 secondary_bus;  // bridges only, 0 otherwise
};
std::vector<NumberedPciFunction> NumberPciBuses(const BoardDescription& board);

}  // namespace emulator
