/*
 * Turns the JSON text of a board into a BoardDescription, checking shape, ranges and
 * cross-references on the way. BoardFromJson walks the root object and hands nested objects to the
 * Read functions, which reject unknown members through ExpectObject and then fill one board
 * struct. An optional member that is absent leaves the struct's own default in place. PCI
 * functions are read before everything that names a controller, because those names are looked up
 * in the list built so far. The first problem ends the reading through Fail, and code after such
 * calls relies on Fail not returning.
 */
#include "emulator/scenario/board_file.h"

#include <filesystem>
#include <set>

#include "emulator/devicepath/device_path_text.h"
#include "emulator/scenario/json_reader.h"

namespace emulator {
namespace {

// Bounds on what one board may hold; far above any real board, low enough
// that a hostile file cannot make the emulator build millions of devices.
constexpr size_t kMaxPciFunctions = 256;
// Applies separately to the disks, the USB devices, the displays and the firmware files, so a
// board may hold 64 of each.
constexpr size_t kMaxDevices = 64;
// Per disk, while the file count below is per partition and the byte count per file.
constexpr size_t kMaxPartitions = 16;
constexpr size_t kMaxFiles = 64;
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxText = 256;
// Bounds a disk as well as a single partition: 2^32 blocks of 512 bytes are 2 TiB. It also keeps
// the sum in ReadDisk far from overflow, since 16 partitions of 2^32 blocks add up to 2^36.
constexpr UINT64 kMaxBlocks = UINT64{1} << 32;  // the emulated disks keep their blocks in memory, on demand
// What the legacy BIOS model holds.
constexpr size_t kMaxBbsEntries = 256;
// Serves both as the longest list and as the exclusive bound of the channel number, so channels
// run from 0 to 3. The SMM function count below is used the same way, giving indexes 0 to 13.
constexpr size_t kMaxHddChannels = 4;
constexpr size_t kSmmFunctions = 14;
constexpr size_t kMaxBbsDescription = 63;

// Yields one node per step down from the root bus, so "00:1C.0/00.0" gives two: the bridge and the
// function behind it. BoardFromJson drops the last node to find the parent. The result is
// dereferenced right after the check, which is sound only because Fail leaves the function.
std::vector<board::PciNode> Location(const JsonNode& node) {
  auto location = board::ParsePciLocation(node.String(64));
  if (!location) node.Fail("expected a PCI location such as \"00:1F.2\" or \"00:1C.0/00.0\"");
  return *location;
}

// Name, location and class are required; the rest may be left out. Whether the name and the
// location are unique, and whether the bridge above exists, is checked by the caller, which knows
// the other functions.
board::PciFunction ReadPci(const JsonNode& node) {
  node.ExpectObject({"name", "location", "vendor", "device", "class", "revision", "subsystem_vendor",
                     "subsystem", "config"});
  board::PciFunction f;
  f.name = node.Required("name").String(kMaxText);
  f.location = Location(node.Required("location"));
  if (auto v = node.Member("vendor")) f.vendor_id = static_cast<UINT16>(v->Unsigned(0xFFFF));
  if (auto v = node.Member("device")) f.device_id = static_cast<UINT16>(v->Unsigned(0xFFFF));
  f.class_code = static_cast<UINT32>(node.Required("class").Unsigned(0xFFFFFF));
  if (auto v = node.Member("revision")) f.revision = static_cast<UINT8>(v->Unsigned(0xFF));
  if (auto v = node.Member("subsystem_vendor"))
    f.subsystem_vendor_id = static_cast<UINT16>(v->Unsigned(0xFFFF));
  if (auto v = node.Member("subsystem")) f.subsystem_id = static_cast<UINT16>(v->Unsigned(0xFFFF));
  if (auto config = node.Member("config")) {
    // Patches are kept in the order of the file, each as an offset and the bytes to place there.
    for (const JsonNode& patch : config->Elements(kMaxPciFunctions)) {
      patch.ExpectObject({"offset", "hex"});
      board::ConfigPatch p;
      // The offset is at most the size minus one, so the subtraction in the length check below
      // cannot wrap around. With a space of S bytes, a patch at S - 4 may carry four bytes and
      // fails with five.
      p.offset = static_cast<UINT16>(patch.Required("offset").Unsigned(board::kPciConfigSpaceSize - 1));
      p.bytes = patch.Required("hex").HexBytes(board::kPciConfigSpaceSize);
      if (p.bytes.size() > board::kPciConfigSpaceSize - p.offset)
        patch.Fail("runs past the configuration space");
      f.config.push_back(std::move(p));
    }
  }
  return f;
}

// A file's content comes from one of two sources: the name of a program or literal bytes in hex.
// Only the form of the program name is checked here, not whether such a program exists.
board::DiskFile ReadFile(const JsonNode& node) {
  node.ExpectObject({"path", "program", "hex"});
  board::DiskFile file;
  file.path = node.Required("path").String(kMaxText);
  // The path is absolute within its file system. JSON itself escapes the backslash, so the board
  // file has to spell it twice.
  if (file.path.empty() || file.path[0] != '\\') node.Fail("path must start with a backslash");
  auto program = node.Member("program");
  auto hex = node.Member("hex");
  // The two flags are equal when both members are present and when both are missing, so one
  // comparison rejects both mistakes.
  if (program.has_value() == hex.has_value()) node.Fail("give exactly one of \"program\" and \"hex\"");
  if (program) file.program = program->String(kMaxText);
  if (hex) file.contents = hex->HexBytes(kMaxFileBytes);
  return file;
}

board::Partition ReadPartition(const JsonNode& node) {
  node.ExpectObject({"efi_system", "blocks", "guid", "label", "file_system", "files"});
  board::Partition p;
  if (auto v = node.Member("efi_system")) p.efi_system = v->Bool();
  if (auto v = node.Member("guid")) p.guid = v->Guid();
  p.blocks = node.Required("blocks").Unsigned(kMaxBlocks);
  // Unsigned sets an upper bound only, so zero gets through it and needs its own test.
  if (p.blocks == 0) node.Required("blocks").Fail("a partition needs at least one block");
  if (auto v = node.Member("label")) p.label = v->String(36);
  // Has to be read before the files, whose check depends on it. Even an empty "files" list is
  // refused on a partition without a file system.
  if (auto v = node.Member("file_system")) p.file_system = v->Bool();
  if (auto files = node.Member("files")) {
    if (!p.file_system) files->Fail("files need a partition with a file system");
    for (const JsonNode& file : files->Elements(kMaxFiles)) p.files.push_back(ReadFile(file));
  }
  return p;
}

// Reads a disk on a controller of the board or, with `on_usb`, the medium inside a USB device. In
// the second case the enclosing USB entry supplies controller and port, so those members are
// rejected here as unknown, as are "device" and "ide".
board::Disk ReadDisk(const JsonNode& node, bool on_usb) {
  if (on_usb)
    node.ExpectObject({"name", "media", "removable", "block_size", "blocks", "model", "serial", "guid",
                       "table", "partitions"});
  else
    node.ExpectObject({"name", "controller", "port", "device", "ide", "media", "removable", "block_size",
                       "blocks", "model", "serial", "guid", "table", "partitions"});
  board::Disk d;
  d.name = node.Required("name").String(kMaxText);
  if (!on_usb) {
    d.controller = node.Required("controller").String(kMaxText);
    // Read ahead of port and device because it decides their ranges. An IDE disk takes port 0 or 1
    // and device 0 or 1, with device 0 when none is given; any other disk takes ports 0 to 31 and
    // gets device 0xFFFF when none is given.
    if (auto v = node.Member("ide")) d.ide = v->Bool();
    d.port = static_cast<UINT16>(node.Required("port").Unsigned(d.ide ? 1 : 31));
    d.device = d.ide ? 0 : 0xFFFF;
    if (auto v = node.Member("device")) d.device = static_cast<UINT16>(v->Unsigned(d.ide ? 1 : 0xFFFF));
  }
  if (auto v = node.Member("media")) {
    const std::string media = v->String(16);
    if (media == "hard-disk")
      d.media = board::MediaKind::HardDisk;
    else if (media == "cdrom")
      d.media = board::MediaKind::CdRom;
    else if (media == "floppy")
      d.media = board::MediaKind::Floppy;
    else
      v->Fail("expected \"hard-disk\", \"cdrom\" or \"floppy\"");
  }
  if (auto v = node.Member("removable")) d.removable = v->Bool();
  if (auto v = node.Member("block_size")) {
    d.block_size = static_cast<UINT32>(v->Unsigned(4096));
    // The bound above lets through sizes such as 1024, so the three accepted sizes are compared
    // one by one.
    if (d.block_size != 512 && d.block_size != 2048 && d.block_size != 4096)
      v->Fail("expected 512, 2048 or 4096");
  }
  d.blocks = node.Required("blocks").Unsigned(kMaxBlocks);
  if (auto v = node.Member("model")) d.model = v->String(40);
  if (auto v = node.Member("serial")) d.serial = v->String(20);
  if (auto v = node.Member("guid")) d.guid = v->Guid();
  if (auto v = node.Member("table")) {
    const std::string table = v->String(8);
    if (table == "gpt")
      d.table = board::PartitionTable::Gpt;
    else if (table == "mbr")
      d.table = board::PartitionTable::Mbr;
    else if (table == "none")
      d.table = board::PartitionTable::None;
    else
      v->Fail("expected \"gpt\", \"mbr\" or \"none\"");
  }
  if (auto parts = node.Member("partitions")) {
    for (const JsonNode& part : parts->Elements(kMaxPartitions)) d.partitions.push_back(ReadPartition(part));
    // Tested after the table kind has been read or left at its default. A single partition entry
    // then describes the content of the whole disk.
    if (d.table == board::PartitionTable::None && d.partitions.size() > 1)
      parts->Fail("a disk without a partition table holds one file system at most");
  }
  // The partitions, from LBA 2048 on, and the backup GPT (its 32 blocks of
  // entries and its header) must fit the disk.
  UINT64 used = 2048 + 33;
  for (const board::Partition& p : d.partitions) {
    // The first comparison keeps the subtraction from wrapping below zero. On a disk of 4096
    // blocks, 2081 are taken at the start, so one partition of 2015 blocks just fits (4096 - 2015
    // = 2081) and one of 2016 fails. The same reserve is applied whatever the partition table is,
    // and a disk that lists no partitions skips the test.
    if (p.blocks > d.blocks || used > d.blocks - p.blocks) node.Fail("the partitions do not fit on the disk");
    used += p.blocks;
  }
  // Holds for a CD with any partition table setting, so it is stricter than the check for disks
  // without a table.
  if (d.media == board::MediaKind::CdRom && d.partitions.size() > 1)
    node.Fail("a CD holds one boot image: one partition at most");
  return d;
}

// Accepts exactly six pairs of hex digits, in either case, separated by colons: 6 * 2 + 5 = 17
// characters.
std::array<UINT8, 6> ReadMac(const JsonNode& node) {
  const std::string text = node.String(17);
  std::array<UINT8, 6> mac{};
  // Returns -1 for a character that is no hex digit, which the loop tells apart from the values 0
  // to 15.
  auto digit = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  // Must come before the loop, which indexes the text up to position 16 without checking its
  // length again.
  if (text.size() != 17) node.Fail("expected a MAC address such as 00:15:17:12:34:56");
  for (size_t i = 0; i < 6; ++i) {
    const int high = digit(text[i * 3]);
    const int low = digit(text[i * 3 + 1]);
    // Byte i starts at character 3 * i, with its separator two further on. The last byte, at
    // characters 15 and 16, has no separator, hence the test of i < 5. The pair "1F" becomes 1 *
    // 16 + 15 = 31.
    if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':'))
      node.Fail("expected a MAC address such as 00:15:17:12:34:56");
    mac[i] = static_cast<UINT8>(high * 16 + low);
  }
  return mac;
}

// The kind has to be settled first, by the member or by the default, because the checks on
// "depends_on" and "on_request" both look at it.
board::FirmwareFile ReadFirmwareFile(const JsonNode& node) {
  node.ExpectObject({"name", "kind", "program", "ui_name", "depends_on", "on_request"});
  board::FirmwareFile f;
  f.name = node.Required("name").Guid();
  if (auto v = node.Member("kind")) {
    const std::string kind = v->String(16);
    if (kind == "driver")
      f.kind = board::FirmwareFileKind::Driver;
    else if (kind == "application")
      f.kind = board::FirmwareFileKind::Application;
    else
      v->Fail("expected \"driver\" or \"application\"");
  }
  f.program = node.Required("program").String(kMaxText);
  if (auto v = node.Member("ui_name")) f.ui_name = v->String(kMaxText);
  if (auto v = node.Member("depends_on")) {
    // The presence of the member is what counts: an application may not carry even an empty list.
    if (f.kind != board::FirmwareFileKind::Driver) v->Fail("only a driver has a dependency expression");
    for (const JsonNode& guid : v->Elements(16)) f.depends_on.push_back(guid.Guid());
  }
  if (auto v = node.Member("on_request")) {
    f.on_request = v->Bool();
    // Unlike the dependency list, an explicit false is accepted for an application, since it asks
    // for nothing special.
    if (f.on_request && f.kind != board::FirmwareFileKind::Driver)
      v->Fail("only a driver waits to be scheduled");
  }
  return f;
}

// Looks only among the functions already stored in the board, so the "pci" list must have been
// read before. It proves that the function exists, not that it is of a suitable class: a disk on a
// function that is no disk controller passes here and is reported by BoardDevices::NotBuilt(). The
// node passed in is the one holding the name, so the failure is raised on that member.
void CheckController(const BoardDescription& board, const JsonNode& node, const std::string& name) {
  if (board.FindPci(name) == nullptr) node.Fail("names no PCI function of the board: \"" + name + "\"");
}

// No member is required; an empty object gives an entry made of defaults. Bus, device and function
// take any 32-bit value here, whereas "hdd_info" in ReadCsm holds them to PCI ranges.
board::BbsEntry ReadBbsEntry(const JsonNode& node) {
  node.ExpectObject({"index", "path", "priority", "bus", "device", "function", "class", "subclass", "type",
                     "description", "vendor0", "vendor1"});
  board::BbsEntry e;
  if (auto v = node.Member("index")) e.index = static_cast<UINT16>(v->Unsigned(kMaxBbsEntries - 1));
  if (auto v = node.Member("path")) {
    // The path is written as device path text and stored in its converted binary form. Text that
    // does not convert stops the reading before the result is dereferenced.
    auto bytes = TextToDevicePath(v->WideString(kMaxText));
    if (!bytes) v->Fail("not a device path");
    e.path = std::move(*bytes);
  }
  if (auto v = node.Member("priority")) e.priority = static_cast<UINT16>(v->Unsigned(0xFFFF));
  if (auto v = node.Member("bus")) e.bus = static_cast<UINT32>(v->Unsigned(0xFFFFFFFF));
  if (auto v = node.Member("device")) e.device = static_cast<UINT32>(v->Unsigned(0xFFFFFFFF));
  if (auto v = node.Member("function")) e.function = static_cast<UINT32>(v->Unsigned(0xFFFFFFFF));
  if (auto v = node.Member("class")) e.bbs_class = static_cast<UINT8>(v->Unsigned(0xFF));
  if (auto v = node.Member("subclass")) e.sub_class = static_cast<UINT8>(v->Unsigned(0xFF));
  if (auto v = node.Member("type")) e.type = static_cast<UINT16>(v->Unsigned(0xFFFF));
  if (auto v = node.Member("description")) e.description = v->String(kMaxBbsDescription);
  if (auto v = node.Member("vendor0")) e.vendor0 = static_cast<UINT32>(v->Unsigned(0xFFFFFFFF));
  if (auto v = node.Member("vendor1")) e.vendor1 = static_cast<UINT32>(v->Unsigned(0xFFFFFFFF));
  return e;
}

// Each of the lists may be missing and then stays empty, and the vendor table is set only when the
// member is present.
board::Csm ReadCsm(const JsonNode& node) {
  node.ExpectObject({"bbs", "hdd_info", "smm_functions", "smm_port", "vendor_table"});
  board::Csm csm;
  if (auto list = node.Member("bbs"))
    for (const JsonNode& entry : list->Elements(kMaxBbsEntries)) csm.bbs.push_back(ReadBbsEntry(entry));
  if (auto list = node.Member("hdd_info")) {
    for (const JsonNode& entry : list->Elements(kMaxHddChannels)) {
      entry.ExpectObject({"channel", "status", "bus", "device", "function"});
      board::HddInfo h;
      h.channel = static_cast<UINT16>(entry.Required("channel").Unsigned(kMaxHddChannels - 1));
      if (auto v = entry.Member("status")) h.status = static_cast<UINT16>(v->Unsigned(0xFFFF));
      // Limited to what PCI addressing can express: buses 0 to 255, devices 0 to 31 and functions
      // 0 to 7.
      if (auto v = entry.Member("bus")) h.bus = static_cast<UINT32>(v->Unsigned(0xFF));
      if (auto v = entry.Member("device")) h.device = static_cast<UINT32>(v->Unsigned(0x1F));
      if (auto v = entry.Member("function")) h.function = static_cast<UINT32>(v->Unsigned(7));
      csm.hdd_info.push_back(h);
    }
  }
  if (auto list = node.Member("smm_functions")) {
    for (const JsonNode& entry : list->Elements(kSmmFunctions)) {
      entry.ExpectObject({"index", "data"});
      board::SmmFunction f;
      f.index = static_cast<UINT8>(entry.Required("index").Unsigned(kSmmFunctions - 1));
      // The bound is the largest 64-bit value, so the whole range is open to the data.
      if (auto v = entry.Member("data")) f.data = v->Unsigned(~UINT64{0});
      csm.smm_functions.push_back(f);
    }
  }
  if (auto v = node.Member("smm_port")) csm.smm_port = static_cast<UINT8>(v->Unsigned(0xFF));
  if (auto table = node.Member("vendor_table")) {
    table->ExpectObject({"signature", "segment", "offset"});
    board::VendorTable t;
    const JsonNode signature = table->Required("signature");
    // 0xFFFF0 is the last 16-byte boundary below 1 MiB, so the bound covers the upper end and the
    // next test the lower end and the alignment. 0xF0010 passes; 0xF0008 leaves a remainder of 8
    // and fails.
    t.signature = static_cast<UINT32>(signature.Unsigned(0xFFFF0));
    if (t.signature < 0xE0000 || t.signature % 16 != 0)
      signature.Fail("a 16-byte aligned address inside 0xE0000-0xFFFFF");
    t.segment = static_cast<UINT16>(table->Required("segment").Unsigned(0xFFFF));
    t.offset = static_cast<UINT16>(table->Required("offset").Unsigned(0xFFFF));
    csm.vendor_table = t;
  }
  return csm;
}

}  // namespace

// Only the name is required at this level; a list that is missing leaves its part of the board
// empty. The order of the blocks matters where one refers to another: moving a device list ahead
// of "pci" would make every controller lookup in it fail.
BoardDescription BoardFromJson(const JsonNode& node) {
  node.ExpectObject({"name", "description", "firmware_volume", "framework_firmware_volume", "bios_id", "chipset", "setup_variables", "pci",
                     "disks", "usb", "keyboards", "serial_ports", "displays", "network_cards",
                     "firmware_files", "end_of_dxe", "csm"});
  BoardDescription board;
  board.name = node.Required("name").String(kMaxText);
  // Checked to be text of bounded length and then dropped, as the description is for readers of
  // the file.
  if (auto v = node.Member("description")) v->String(4096);
  if (auto v = node.Member("firmware_volume")) board.firmware_volume = v->Guid();
  if (auto v = node.Member("framework_firmware_volume")) board.framework_firmware_volume = v->Bool();
  if (auto v = node.Member("bios_id")) board.bios_id = v->WideString(kMaxText);
  if (auto v = node.Member("chipset")) {
    // The value is stored first and compared afterwards; leaving the member out keeps the default
    // without any comparison. The setup variables below follow the same pattern.
    board.chipset = v->String(kMaxText);
    if (board.chipset != "reference") v->Fail("the emulator knows the \"reference\" chipset only");
  }
  if (auto v = node.Member("setup_variables")) {
    board.setup_variables = v->String(kMaxText);
    if (board.setup_variables != "reference")
      v->Fail("the emulator knows the \"reference\" setup variables only");
  }

  // Either flag can be given alone, and the other then keeps its default.
  if (auto v = node.Member("end_of_dxe")) {
    v->ExpectObject({"defer_images", "lock_global_variables"});
    if (auto b = v->Member("defer_images")) board.end_of_dxe.defer_images = b->Bool();
    if (auto b = v->Member("lock_global_variables")) board.end_of_dxe.lock_global_variables = b->Bool();
  }

  // Holds the names of the PCI functions seen so far. Other devices are not entered, so a disk may
  // share its name with a function.
  std::set<std::string> names;
  if (auto pci = node.Member("pci")) {
    for (const JsonNode& entry : pci->Elements(kMaxPciFunctions)) {
      board::PciFunction f = ReadPci(entry);
      // The second half of insert's result is false when the name was already there, so one call
      // both tests and records it.
      if (!names.insert(f.name).second) entry.Fail("a second PCI function named \"" + f.name + "\"");
      // FindPci is given location text here and names in CheckController. Formatting the parsed
      // location again makes two spellings of the same place compare equal.
      if (board.FindPci(board::PciLocationText(f.location)) != nullptr)
        entry.Fail("a second PCI function at " + board::PciLocationText(f.location));
      // A function on the root bus has a single node and needs no parent. For "00:1C.0/00.0" the
      // parent is "00:1C.0", which must already be in the list and be a bridge. Bridges therefore
      // come before what lies behind them, and deeper levels are covered because each bridge
      // passed the same test.
      if (f.location.size() > 1) {
        std::vector<board::PciNode> parent(f.location.begin(), f.location.end() - 1);
        const board::PciFunction* bridge = board.FindPci(board::PciLocationText(parent));
        if (bridge == nullptr || !bridge->IsBridge())
          entry.Fail("sits behind " + board::PciLocationText(parent) +
                     ", which is no bridge listed before it");
      }
      board.pci.push_back(std::move(f));
    }
  }
  if (auto disks = node.Member("disks")) {
    for (const JsonNode& entry : disks->Elements(kMaxDevices)) {
      board::Disk d = ReadDisk(entry, false);
      // Follows ReadDisk, which has no access to the board and so cannot check the name itself.
      CheckController(board, entry.Required("controller"), d.controller);
      board.disks.push_back(std::move(d));
    }
  }
  if (auto usb = node.Member("usb")) {
    for (const JsonNode& entry : usb->Elements(kMaxDevices)) {
      entry.ExpectObject({"controller", "port", "kind", "vendor", "product", "disk"});
      board::UsbDevice u;
      u.controller = entry.Required("controller").String(kMaxText);
      CheckController(board, entry.Required("controller"), u.controller);
      // Bounds the number only. Whether the controller really has that port shows when the devices
      // are built, and a port it lacks ends up in BoardDevices::NotBuilt().
      u.port = static_cast<UINT8>(entry.Required("port").Unsigned(15));
      const JsonNode kind = entry.Required("kind");
      const std::string kind_text = kind.String(16);
      if (kind_text == "keyboard")
        u.kind = board::UsbDeviceKind::Keyboard;
      else if (kind_text == "mass-storage")
        u.kind = board::UsbDeviceKind::MassStorage;
      else
        kind.Fail("expected \"keyboard\" or \"mass-storage\"");
      if (auto v = entry.Member("vendor")) u.vendor_id = static_cast<UINT16>(v->Unsigned(0xFFFF));
      if (auto v = entry.Member("product")) u.product_id = static_cast<UINT16>(v->Unsigned(0xFFFF));
      auto disk = entry.Member("disk");
      // Compares "is mass storage" with "has a disk": a storage device without a disk and a
      // keyboard with one both differ and fail.
      if ((u.kind == board::UsbDeviceKind::MassStorage) != disk.has_value())
        entry.Fail("a mass-storage device, and only one, has a \"disk\"");
      if (disk) u.disk = ReadDisk(*disk, true);
      board.usb.push_back(std::move(u));
    }
  }
  // The LPC bridge decodes one PS/2 keyboard and one COM port.
  if (auto keyboards = node.Member("keyboards")) {
    for (const JsonNode& entry : keyboards->Elements(1)) {
      entry.ExpectObject({"controller"});
      board::Ps2Keyboard k{entry.Required("controller").String(kMaxText)};
      CheckController(board, entry.Required("controller"), k.controller);
      board.keyboards.push_back(std::move(k));
    }
  }
  if (auto ports = node.Member("serial_ports")) {
    for (const JsonNode& entry : ports->Elements(1)) {
      entry.ExpectObject({"controller", "terminal"});
      board::SerialPort s;
      s.controller = entry.Required("controller").String(kMaxText);
      CheckController(board, entry.Required("controller"), s.controller);
      if (auto v = entry.Member("terminal")) {
        s.terminal = v->String(16);
        // Runs only for a terminal named in the file. The comparison is exact, so "VT100" in
        // capitals is refused.
        if (s.terminal != "vt100" && s.terminal != "vt100+" && s.terminal != "vt-utf8" &&
            s.terminal != "pc-ansi")
          v->Fail("expected \"vt100\", \"vt100+\", \"vt-utf8\" or \"pc-ansi\"");
      }
      board.serial_ports.push_back(std::move(s));
    }
  }
  if (auto displays = node.Member("displays")) {
    for (const JsonNode& entry : displays->Elements(kMaxDevices)) {
      entry.ExpectObject({"controller", "width", "height"});
      board::Display d;
      d.controller = entry.Required("controller").String(kMaxText);
      CheckController(board, entry.Required("controller"), d.controller);
      if (auto v = entry.Member("width")) d.width = static_cast<UINT32>(v->Unsigned(4096));
      if (auto v = entry.Member("height")) d.height = static_cast<UINT32>(v->Unsigned(4096));
      // Tests the pair after defaults have been filled in, so giving just one of the two members
      // combines it with the default of the other. Mixed pairs such as 1024x600 fail although each
      // number occurs in a valid one.
      if (!(d.width == 800 && d.height == 600) && !(d.width == 1024 && d.height == 768))
        entry.Fail("the monitor's preferred resolution is 800x600 or 1024x768");
      board.displays.push_back(std::move(d));
    }
  }
  // The emulator has one network card, at most.
  if (auto cards = node.Member("network_cards")) {
    for (const JsonNode& entry : cards->Elements(1)) {
      entry.ExpectObject({"controller", "mac", "pxe", "pxe_server"});
      board::NetworkCard n;
      n.controller = entry.Required("controller").String(kMaxText);
      CheckController(board, entry.Required("controller"), n.controller);
      n.mac = ReadMac(entry.Required("mac"));
      if (auto v = entry.Member("pxe")) n.pxe = v->Bool();
      if (auto server = entry.Member("pxe_server")) {
        server->ExpectObject({"program", "boot_file", "ipv6"});
        // Relies on "pxe" having been read just above. The server's program is required once a
        // server is described; without a server these fields keep their defaults.
        if (!n.pxe) server->Fail("a boot server needs the card's PXE agent");
        n.server_program = server->Required("program").String(kMaxText);
        if (auto v = server->Member("boot_file")) n.boot_file = v->String(kMaxText);
        if (auto v = server->Member("ipv6")) n.server_ipv6 = v->Bool();
      }
      board.network_cards.push_back(std::move(n));
    }
  }
  if (auto files = node.Member("firmware_files")) board.firmware_files = FirmwareFilesFromJson(*files);
  // Assigned only when the member is present, even if it is an empty object, so a board can be
  // told apart from one without a CSM.
  if (auto csm = node.Member("csm")) board.csm = ReadCsm(*csm);
  return board;
}

// Reads a bare list, so firmware files can also be taken from JSON that is not a board.
// BoardFromJson uses it for its own member, and the order of the list is kept.
std::vector<board::FirmwareFile> FirmwareFilesFromJson(const JsonNode& list) {
  std::vector<board::FirmwareFile> files;
  for (const JsonNode& entry : list.Elements(kMaxDevices)) files.push_back(ReadFirmwareFile(entry));
  return files;
}

// The parsed document is a local that outlives the whole walk over its nodes, and the board is
// returned by value. `source` goes to both the parser and the root node.
BoardDescription ParseBoard(std::string_view text, const std::string& source) {
  const nlohmann::json document = ParseJsonDocument(text, source);
  return BoardFromJson(JsonNode(document, source, ""));
}

// Passes the file name along as the source of the text.
BoardDescription ReadBoardFile(const std::string& file) { return ParseBoard(ReadTextFile(file), file); }

// Lets a board be named by its folder: "boards/a" becomes board.json inside that folder when it is
// a directory.
std::string BoardFilePath(const std::string& folder_or_file) {
  std::error_code error;
  // The overload with an error code does not throw. A path that is missing or cannot be examined
  // counts as no directory and is returned unchanged, so any trouble with it is left to whoever
  // opens the file.
  if (std::filesystem::is_directory(folder_or_file, error))
    return (std::filesystem::path(folder_or_file) / "board.json").string();
  return folder_or_file;
}

}  // namespace emulator
