/*
 * Builds the emulated hardware and console drivers of a board from its description, then feeds
 * them scripted keys and collects what they show. PCI functions come first; disks and USB devices
 * are then attached to the function their controller text resolves to, with bus numbers taken from
 * NumberPciBuses each time. Disks, USB devices, extra displays and keys that find no place are
 * recorded as not built, and construction goes on. While the board runs, a repeating alarm on the
 * virtual clock stores changed screens, and the text getters read the graphics console and the
 * serial terminal.
 */
#include "emulator/scenario/board_devices.h"

#include <cstring>

#include "emulator/core/boot_log.h"
#include "emulator/core/crc32.h"
#include "emulator/core/platform.h"
#include "emulator/core/program_image.h"
#include "emulator/devices/ata_controller.h"
#include "emulator/devices/disk_layout.h"
#include "emulator/devices/file_tree.h"
#include "emulator/devices/usb_host_controller.h"
#include "emulator/devices/usb_keyboard_model.h"
#include "emulator/devices/usb_mass_storage_model.h"
#include "emulator/scenario/wide_text.h"
#include "uefi/pci.h"

namespace emulator {
namespace {

// GPT type of a partition that is no EFI system partition: basic data.
constexpr EFI_GUID kBasicDataPartitionGuid = {
    0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
constexpr UINT8 kMbrFat32Lba = 0x0C;

// A GUID that stays the same for the same name on every boot, so that
// stored device paths (HD nodes) keep matching.
EFI_GUID StableGuid(std::string_view name, UINT32 salt) {
  // The CRC of the name fills Data1 and four bytes of Data4, and the salt goes into Data2 and the
  // last byte. Salt 0x00010002, partition 2 of disk 1, gives Data2 = 0x0002 and Data4[7] = 0x01.
  // Data3 and Data4[0] carry the version 4 and variant bits of a well-formed GUID.
  const UINT32 crc = ComputeCrc32(name.data(), name.size());
  EFI_GUID guid{crc, static_cast<UINT16>(salt), 0x4E00, {0x80, 0x00, 0, 0, 0, 0, 0, 0}};
  std::memcpy(&guid.Data4[2], &crc, sizeof crc);
  guid.Data4[7] = static_cast<UINT8>(salt >> 16);
  return guid;
}

// The program field decides: when it is set, the file is added as that program and its contents
// are not looked at.
std::shared_ptr<FileTree> FilesOf(const board::Partition& partition) {
  auto files = std::make_shared<FileTree>();
  for (const board::DiskFile& file : partition.files) {
    const std::u16string path = Utf8ToUcs2(file.path).value_or(u"");
    if (file.program.empty())
      files->AddFile(path, file.contents);
    else
      files->AddProgram(path, file.program);
  }
  return files;
}

// The fallback serves both for empty text and for text that does not convert.
std::u16string Label(const std::string& text, const char16_t* fallback) {
  auto label = Utf8ToUcs2(text);
  return label && !label->empty() ? *label : std::u16string(fallback);
}

// The medium kind is tested before the partition table, so a CD ignores disk.table. The index only
// salts the GUIDs made for GPT disks; it must differ between disks so that two of the same name
// still get different GUIDs.
std::shared_ptr<DiskImage> BuildMedium(VolumeDirectory& volumes, const board::Disk& disk, UINT32 index) {
  if (disk.media == board::MediaKind::CdRom) {
    // The boot image takes the first partition's blocks (in 512-byte units), or an eighth of the CD.
    const board::Partition* image = disk.partitions.empty() ? nullptr : &disk.partitions[0];
    const UINT64 image_blocks = image != nullptr ? image->blocks : disk.blocks / 8;
    return BuildElToritoCd(volumes, disk.blocks, image_blocks,
                           image ? FilesOf(*image) : std::make_shared<FileTree>(),
                           image ? Label(image->label, u"CDROM") : std::u16string(u"CDROM"));
  }
  if (disk.table == board::PartitionTable::None) {
    // The volume covers the whole medium: its size is disk.blocks, the partition's own block count
    // is not used, and partitions after the first are ignored. Without a file system the result is
    // a blank image.
    const board::Partition* volume = disk.partitions.empty() ? nullptr : &disk.partitions[0];
    if (volume == nullptr || !volume->file_system) return DiskImage::Create(disk.block_size, disk.blocks);
    return BuildSuperfloppy(volumes, disk.blocks, FilesOf(*volume), Label(volume->label, u"NO NAME"),
                            disk.removable ? kMediaDescriptorRemovable : kMediaDescriptorFixed);
  }
  if (disk.table == board::PartitionTable::Mbr) {
    std::vector<MbrPartitionLayout> layouts;
    // A null files pointer marks a partition that gets no file system; an empty tree would be a
    // file system without files.
    for (const board::Partition& p : disk.partitions)
      layouts.push_back({.type = p.efi_system ? EFI_PARTITION : kMbrFat32Lba,
                       .blocks = p.blocks,
                       .active = false,
                       .files = p.file_system ? FilesOf(p) : nullptr,
                       .label = Label(p.label, u"NO NAME")});
    // The name's CRC keeps this value the same from boot to boot. Unlike the GPT GUIDs it does not
    // include the index, so MBR disks of the same name share it.
    return BuildMbrDisk(volumes, disk.blocks, ComputeCrc32(disk.name.data(), disk.name.size()), layouts);
  }
  std::vector<GptPartitionLayout> layouts;
  for (size_t i = 0; i < disk.partitions.size(); ++i) {
    const board::Partition& p = disk.partitions[i];
    // Partition numbers in the salt start at 1, because the disk's own GUID below uses the same
    // salt with 0 in the low half. The index is the disk's place on the board, so reordering disks
    // changes the GUIDs that are not given explicitly.
    layouts.push_back(
        {.type = p.efi_system ? EFI_PART_TYPE_EFI_SYSTEM_PART_GUID : kBasicDataPartitionGuid,
         .unique = p.guid.value_or(StableGuid(disk.name, index << 16 | static_cast<UINT32>(i + 1))),
         .blocks = p.blocks,
         .name = Label(p.label, p.efi_system ? u"EFI system partition" : u"Basic data partition"),
         .files = p.file_system ? FilesOf(p) : nullptr,
         .label = Label(p.label, u"NO NAME")});
  }
  return BuildGptDisk(volumes, disk.blocks, disk.guid.value_or(StableGuid(disk.name, index << 16)), layouts);
}

// Bus from the numbering, device and function from the last node: 00:1C.0/00.0 behind the first
// bridge is bus 1, device 0, function 0. The location must hold at least one node.
PciLocation LocationOf(const NumberedPciFunction& numbered) {
  const board::PciNode& node = numbered.function->location.back();
  return {numbered.bus, node.device, node.function};
}

// Any other name, a misspelt one included, falls back to PC-ANSI.
TerminalType TerminalTypeNamed(const std::string& name) {
  if (name == "vt100") return TerminalType::Vt100;
  if (name == "vt100+") return TerminalType::Vt100Plus;
  if (name == "vt-utf8") return TerminalType::VtUtf8;
  return TerminalType::PcAnsi;
}

}  // namespace

// The bytes a serial terminal sends for a key, or an empty string when it has none; ScriptKeys
// relies on the empty result to report the key. Shift and toggle states play no part.
std::string TerminalKeyBytes(const ScriptedKey& key) {
  // Scan code 0 means a character key, sent as UTF-8. With the character 0 as well there is
  // nothing to send.
  if (key.scan_code == 0) {
    const std::u16string text(1, key.unicode_char);
    return key.unicode_char == 0 ? "" : Ucs2ToUtf8(text);
  }
  struct Sequence {
    UINT16 scan;
    const char* bytes;
  };
  // ESC [ letters and ESC [ n ~, which every terminal type decodes.
  static constexpr Sequence kSequences[] = {
      {0x01, "\x1b[A"},   {0x02, "\x1b[B"},   {0x03, "\x1b[C"},   {0x04, "\x1b[D"},   {0x05, "\x1b[H"},
      {0x06, "\x1b[F"},   {0x07, "\x1b[2~"},  {0x08, "\x1b[3~"},  {0x09, "\x1b[5~"},  {0x0A, "\x1b[6~"},
      {0x0B, "\x1b[11~"}, {0x0C, "\x1b[12~"}, {0x0D, "\x1b[13~"}, {0x0E, "\x1b[14~"}, {0x0F, "\x1b[15~"},
      {0x10, "\x1b[17~"}, {0x11, "\x1b[18~"}, {0x12, "\x1b[19~"}, {0x13, "\x1b[20~"}, {0x14, "\x1b[21~"},
      {0x15, "\x1b[23~"}, {0x16, "\x1b[24~"}, {0x17, "\x1b"},
  };
  for (const Sequence& s : kSequences)
    if (s.scan == key.scan_code) return s.bytes;
  return "";
}

// The order matters: BuildDisks and BuildUsb look up functions that BuildPci has added, and
// ScriptKeys asks which keyboards BuildUsb and BuildConsoles have made, so it must follow both.
BoardDevices::BoardDevices(const BoardDescription& board, const std::vector<ScriptedKey>& keys, bool take_pictures)
    : take_pictures_(take_pictures) {
  BuildPci(board);
  BuildDisks(board);
  BuildUsb(board);
  BuildConsoles(board);
  BuildNetwork(board);
  BuildLegacyBios(board);
  ScriptKeys(keys);
  // This sets only the first alarm; CaptureFrame sets each following one itself.
  if (take_pictures_) capture_alarm_ = Platform::Current().Clock().After(kCapturePeriod, [this] { CaptureFrame(); });
}

BoardDevices::~BoardDevices() {
  // The alarm's callback holds this, so it must not stay pending after the object is gone. The
  // platform may already have ended by now, hence the check for null.
  if (Platform* platform = Platform::CurrentOrNull()) platform->Clock().Cancel(capture_alarm_);
}

// The text is logged before it is moved into the list; after the move it could not be used.
void BoardDevices::NoteNotBuilt(std::string what) {
  AppendBootLog("board", "not built: " + what);
  not_built_.push_back(std::move(what));
}

// Copies the description's tables into the CSM model and installs it once they are filled. A board
// without a CSM leaves csm_ null.
void BoardDevices::BuildLegacyBios(const BoardDescription& board) {
  if (!board.csm) return;
  csm_ = std::make_unique<CsmModel>();
  for (const board::BbsEntry& e : board.csm->bbs) {
    BbsDevice device;
    device.path = e.path;
    device.boot_priority = e.priority;
    device.bus = e.bus;
    device.device = e.device;
    device.function = e.function;
    device.bbs_class = e.bbs_class;
    device.sub_class = e.sub_class;
    device.device_type = e.type;
    device.description = e.description;
    device.vendor0 = e.vendor0;
    device.vendor1 = e.vendor1;
    // Entries are handled in board order, so one without an index is placed before any fixed index
    // listed after it is set.
    if (e.index)
      csm_->SetBbsEntry(*e.index, device);
    else
      csm_->AddBbsEntry(device);
  }
  for (const board::HddInfo& h : board.csm->hdd_info) csm_->SetHddInfo(h.channel, h.status, h.bus, h.device, h.function);
  for (const board::SmmFunction& f : board.csm->smm_functions) csm_->SetSmmFunction(f.index, f.data);
  csm_->SetSmmPort(board.csm->smm_port);
  if (const auto& t = board.csm->vendor_table) csm_->PlaceVendorTable(t->signature, t->segment, t->offset);
  csm_->Install();
}

void BoardDevices::BuildPci(const BoardDescription& board) {
  for (const NumberedPciFunction& numbered : NumberPciBuses(board)) {
    const board::PciFunction& function = *numbered.function;
    const UINT32 code = function.class_code;
    // The bridge builder takes the secondary bus first and then the bus the bridge itself sits on.
    // Both come from the numbering, since the description holds no bus numbers.
    PciConfigSpace config =
        function.IsBridge() ? PciConfigSpace::Bridge(function.vendor_id, function.device_id,
                                                     numbered.secondary_bus, numbered.bus)
                            : PciConfigSpace::Device(
                                  function.vendor_id, function.device_id, static_cast<UINT8>(code >> 16),
                                  static_cast<UINT8>(code >> 8), static_cast<UINT8>(code), function.revision);
    // The description's bytes over the header the builder made, bus numbers excepted.
    const auto bytes = board::ConfigSpaceBytes(function);
    for (size_t offset = 0; offset < bytes.size(); ++offset) {
      // These are the primary, secondary and subordinate bus numbers. ConfigSpaceBytes has no
      // values for them, so copying would overwrite the numbers set just above; a patch at these
      // offsets of a bridge has no effect either. All other bytes are copied, zeros included.
      if (function.IsBridge() && offset >= 0x18 && offset <= 0x1A) continue;
      config.Set8(offset, bytes[offset]);
    }
    hardware_.AddPciFunction(LocationOf(numbered), config);
  }
}

void BoardDevices::BuildDisks(const BoardDescription& board) {
  const std::vector<NumberedPciFunction> numbered = NumberPciBuses(board);
  for (size_t i = 0; i < board.disks.size(); ++i) {
    const board::Disk& disk = board.disks[i];
    // FindPci and the numbering both point into board.pci, so comparing addresses below finds the
    // right entry. An unknown controller gives null, which matches no entry and leaves pci null.
    const board::PciFunction* function = board.FindPci(disk.controller);
    PciFunction* pci = nullptr;
    for (const NumberedPciFunction& n : numbered)
      if (n.function == function) pci = hardware_.FindPciFunction(LocationOf(n));
    // The shift drops the programming interface: 0x010601 becomes 0x0106, SATA. For IDE, every
    // interface value is accepted.
    const bool ahci = function != nullptr && (function->class_code >> 8) == 0x0106;
    const bool ide = function != nullptr && (function->class_code >> 8) == 0x0101;
    // By the last test exactly one of ahci and ide is true, so ahci == disk.ide means a mismatch:
    // an IDE disk on an AHCI controller (both true) or a SATA disk on an IDE one (both false).
    if (pci == nullptr || (!ahci && !ide) || ahci == disk.ide) {
      NoteNotBuilt("disk " + disk.name + ": " + disk.controller + " is no " + (disk.ide ? "IDE" : "AHCI") +
                   " controller");
      continue;
    }
    // The first disk on a function creates its controller; later disks find it here and share it.
    AtaController* controller = pci->Hardware<AtaController>();
    if (controller == nullptr) {
      auto hardware =
          std::make_shared<AtaController>(ahci ? AtaControllerMode::Ahci : AtaControllerMode::Ide);
      controller = hardware.get();
      pci->Attach(hardware);
    }
    std::shared_ptr<DiskImage> medium = BuildMedium(hardware_.Volumes(), disk, static_cast<UINT32>(i + 1));
    // CDs and floppies count as removable whatever the description's flag says.
    const bool removable = disk.removable || disk.media != board::MediaKind::HardDisk;
    AtaDevice device{removable ? Drive::Removable(medium) : Drive::Fixed(medium),
                     {},
                     disk.media == board::MediaKind::CdRom};
    // An empty model or serial leaves the device's default identity in place.
    if (!disk.model.empty()) device.identity.model = disk.model;
    if (!disk.serial.empty()) device.identity.serial = disk.serial;
    // On AHCI the position is the port number itself; on IDE it is worked out from the channel and
    // the master or slave number.
    const UINT16 position =
        ahci ? disk.port : IdePosition(static_cast<UINT8>(disk.port), static_cast<UINT8>(disk.device));
    controller->Attach(position, std::move(device));
  }
}

// Root-hub ports by controller kind, as the reference board's controllers have them.
void BoardDevices::BuildUsb(const BoardDescription& board) {
  // Two passes: host controllers are attached to their functions first, so that the devices can
  // then be plugged in whatever their order in the description.
  const std::vector<NumberedPciFunction> numbered = NumberPciBuses(board);
  for (const NumberedPciFunction& n : numbered) {
    const UINT32 code = n.function->class_code;
    if ((code >> 8) != 0x0C03) continue;
    const UINT8 interface = static_cast<UINT8>(code);
    // The programming interface tells the kinds apart: 0x30 is xHCI (USB 3, four ports), 0x20 is
    // EHCI (USB 2, six ports), and the rest are treated as USB 1 with two ports.
    const UINT16 revision = interface == 0x30 ? 3 : interface == 0x20 ? 2 : 1;
    const UINT8 ports = interface == 0x30 ? 4 : interface == 0x20 ? 6 : 2;
    // BuildPci numbered the same board with the same function, so the location found here is one
    // it added.
    hardware_.FindPciFunction(LocationOf(n))->Attach(std::make_shared<UsbHostController>(revision, ports));
  }
  for (size_t i = 0; i < board.usb.size(); ++i) {
    const board::UsbDevice& usb = board.usb[i];
    const board::PciFunction* function = board.FindPci(usb.controller);
    UsbHostController* controller = nullptr;
    for (const NumberedPciFunction& n : numbered)
      if (n.function == function)
        controller = hardware_.FindPciFunction(LocationOf(n))->Hardware<UsbHostController>();
    // Ports count from 0, so an xHCI controller here takes 0 to 3. The controller is null when the
    // text names no function or one that is no USB host controller.
    if (controller == nullptr || usb.port >= controller->PortCount()) {
      NoteNotBuilt("USB device on " + usb.controller + " port " + std::to_string(usb.port) +
                   ": no such port on a USB host controller");
      continue;
    }
    if (usb.kind == board::UsbDeviceKind::Keyboard) {
      // Every USB keyboard is made from the same usb_keys_, so the script addresses them as one
      // keyboard, "usb".
      controller->Plug(usb.port, std::make_shared<UsbKeyboardModel>(usb_keys_));
      usb_keyboard_ = true;
      continue;
    }
    UsbMassStorageIdentity identity;
    // Zero ids mean "not given" and leave the model's defaults.
    if (usb.vendor_id != 0) identity.vendor_id = usb.vendor_id;
    if (usb.product_id != 0) identity.product_id = usb.product_id;
    // A mass storage device must have its disk filled in, as it is read from here on.
    if (usb.disk->media == board::MediaKind::CdRom) identity.peripheral_type = kScsiCdRom;
    // Numbers continue after the board's disks to keep the GUID salts apart: with two disks, the
    // first USB entry gets 3. Keyboards use up a number too.
    const UINT32 index = static_cast<UINT32>(board.disks.size() + i + 1);
    auto drive = Drive::Removable(BuildMedium(hardware_.Volumes(), *usb.disk, index));
    controller->Plug(usb.port, std::make_shared<UsbMassStorageModel>(drive, identity));
  }
}

// Only the first card of the list is built. The server's answer goes into network_ before the PXE
// driver is made from it, and into just one of the two IP versions.
void BoardDevices::BuildNetwork(const BoardDescription& board) {
  if (board.network_cards.empty()) return;
  const board::NetworkCard& card = board.network_cards[0];
  if (!card.server_program.empty())
    (card.server_ipv6 ? network_.ipv6 : network_.ipv4) =
        PxeAnswer::Serve(card.boot_file, ImageFileBytes(card.server_program), card.server_ipv6);
  nic_ = std::make_unique<NetworkCard>(card.mac);
  nic_->Install();
  if (card.pxe) {
    network_boot_ = std::make_unique<PxeBootDriver>(network_);
    network_boot_->Install();
  }
}

void BoardDevices::BuildConsoles(const BoardDescription& board) {
  std::vector<IsaDeviceConfig> isa_devices;
  // The reference board's ISA devices are filtered by kind, so the bus lists a PS/2 keyboard or
  // serial port only when the description has one.
  for (const IsaDeviceConfig& device : ReferenceIsaDevices()) {
    if (device.pnp_id == kPnpPs2Keyboard && !board.keyboards.empty()) isa_devices.push_back(device);
    if (device.pnp_id == kPnpSerialPort && !board.serial_ports.empty()) isa_devices.push_back(device);
  }
  if (!isa_devices.empty()) {
    isa_ = std::make_unique<LpcIsaBus>(std::move(isa_devices));
    isa_->Install();
  }
  if (!board.keyboards.empty()) {
    ps2_ = std::make_unique<Ps2Keyboard>(ps2_keys_);
    ps2_->Install();
  }
  if (!board.serial_ports.empty()) {
    serial_ = std::make_unique<SerialPort>();
    serial_->Install();
    // The terminal works on the serial port object, so the port has to be made first. The first
    // port of the list sets the terminal type.
    terminal_ = std::make_unique<Terminal>(*serial_, TerminalTypeNamed(board.serial_ports[0].terminal));
    terminal_->Install();
  }
  if (!board.displays.empty()) {
    const board::Display& display = board.displays[0];
    DisplayConfig config;
    // Only the width is looked at: 800 selects 800x600, and any other value 1024x768.
    config.monitor.preferred = display.width == 800 ? kTiming800x600 : kTiming1024x768;
    vga_ = std::make_unique<VgaDisplay>(config);
    vga_->Install();
    graphics_console_ = std::make_unique<GraphicsConsole>();
    graphics_console_->Install();
    for (size_t i = 1; i < board.displays.size(); ++i)
      NoteNotBuilt("display at " + board.displays[i].controller + ": the emulator drives one display");
  }
  // These three are installed on every board, even one with no console device, and after the
  // devices above.
  splitter_.Install();
  console_in_.Install();
  console_out_.Install();
}

void BoardDevices::ScriptKeys(const std::vector<ScriptedKey>& keys) {
  for (const ScriptedKey& key : keys) {
    const UINT64 time = key.time_ms * kTicksPerMillisecond;
    std::string keyboard = key.keyboard;
    // A key that names no keyboard goes to the first kind present: PS/2, then USB, then serial. A
    // key that does name one is never moved to another; if that keyboard is absent, the key is
    // noted as not built.
    if (keyboard.empty()) keyboard = ps2_ ? "ps2" : usb_keyboard_ ? "usb" : serial_ ? "serial" : "";
    const EFI_KEY_DATA stroke = key.scan_code != 0
                                    ? Scan(key.scan_code, key.shift_state, key.toggle_state)
                                    : Char(key.unicode_char, key.shift_state, key.toggle_state);
    if (keyboard == "ps2" && ps2_) {
      ps2_keys_.Press(time, stroke);
    } else if (keyboard == "usb" && usb_keyboard_) {
      // Unlike serial keys, strokes for PS/2 and USB keep their shift and toggle states.
      usb_keys_.Press(time, stroke);
    } else if (keyboard == "serial" && serial_ && !TerminalKeyBytes(key).empty()) {
      serial_->Send(time, TerminalKeyBytes(key));
    } else {
      NoteNotBuilt("key at " + std::to_string(key.time_ms) + " ms: no " +
                   (keyboard.empty() ? "keyboard" : keyboard) + " keyboard takes it");
    }
  }
}

std::optional<CapturedFrame> BoardDevices::CurrentFrame() const {
  // A width of 0 means there is no picture to take yet.
  if (!vga_ || vga_->Frame().Width() == 0) return std::nullopt;
  const FrameBuffer& frame = vga_->Frame();
  CapturedFrame captured{Platform::Current().Clock().Now(), frame.Width(), frame.Height(), {}};
  // The width is widened before the multiplication so that the product is formed in UINTN. Pixels
  // are read as one unbroken run, row after row.
  captured.pixels.assign(frame.Pixels(), frame.Pixels() + UINTN{frame.Width()} * frame.Height());
  return captured;
}

// Every 2 ms of virtual time: a picture of the screen when it changed since the
// last one, often enough to catch the splash, the prompts and each progress step.
void BoardDevices::CaptureFrame() {
  // The next alarm is set before anything else, since the early returns below would otherwise end
  // the captures for good.
  capture_alarm_ = Platform::Current().Clock().After(kCapturePeriod, [this] { CaptureFrame(); });
  // With a limit of 10, this stops at 9 stored pictures and leaves the tenth for Pictures().
  if (pictures_.size() + 1 >= kMaxPictures) return;  // room is kept for the picture at the end
  // Most periods change nothing: compare against the screen itself, and copy
  // it only when it changed.
  if (!vga_ || vga_->Frame().Width() == 0 || SameAsLastPicture(vga_->Frame())) return;
  if (auto frame = CurrentFrame()) pictures_.push_back(std::move(*frame));
}

bool BoardDevices::SameAsLastPicture(const FrameBuffer& frame) const {
  if (pictures_.empty()) return false;
  const CapturedFrame& last = pictures_.back();
  // The sizes are compared first: only when they match does the screen hold as many pixels as the
  // stored picture, which sets the length of the comparison.
  return last.width == frame.Width() && last.height == frame.Height() &&
         std::memcmp(last.pixels.data(), frame.Pixels(), last.pixels.size() * sizeof(last.pixels[0])) == 0;
}

// Works on a copy and adds the present screen if it differs from the last stored picture, so
// calling it twice does not store that screen twice.
std::vector<CapturedFrame> BoardDevices::Pictures() const {
  if (!take_pictures_) return {};
  std::vector<CapturedFrame> pictures = pictures_;
  if (vga_ && vga_->Frame().Width() != 0 && !SameAsLastPicture(vga_->Frame()))
    if (auto now = CurrentFrame()) pictures.push_back(std::move(*now));
  return pictures;
}

// The graphics console goes first; the terminal's screen is used only when there is no graphics
// output.
std::string BoardDevices::ScreenText() const {
  if (graphics_console_ && graphics_console_->Output() != nullptr)
    return graphics_console_->Output()->Screen().Text();
  if (terminal_ && terminal_->Child() != nullptr) return terminal_->Output().Screen().Text();
  return "";
}

std::string BoardDevices::Transcript() const {
  std::string text;
  if (graphics_console_ && graphics_console_->Output() != nullptr)
    text += Ucs2ToUtf8(graphics_console_->Output()->Screen().Transcript());
  if (terminal_ && terminal_->Child() != nullptr) {
    // The separator appears only when graphics text stands before it, so a board with only a
    // serial console gets its plain transcript.
    if (!text.empty()) text += "\n----- serial terminal -----\n";
    text += Ucs2ToUtf8(terminal_->Output().Screen().Transcript());
  }
  return text;
}

// Taken from the serial port itself, not from the terminal's screen as in Transcript.
std::string BoardDevices::SerialTranscript() const { return serial_ ? serial_->Transcript() : ""; }

}  // namespace emulator
