/*
 * Populates a board with a fixed set of PCI functions and, on request, the disks and USB devices
 * behind them. One table holds the identities; Ensure adds a row only where the board has nothing,
 * so a scenario may place its own function first and both public functions may run on the same
 * board in either order. The storage builder then creates media, puts them in drives, and attaches
 * the finished controllers to their PCI functions, returning the parts for the scenario to use.
 */
#include "emulator/devices/reference_board.h"

#include "emulator/devices/ata_controller.h"
#include "emulator/devices/disk_layout.h"
#include "emulator/devices/usb_host_controller.h"
#include "emulator/devices/usb_keyboard_model.h"
#include "emulator/devices/usb_mass_storage_model.h"

namespace emulator {
namespace {

constexpr UINT16 kIntel = 0x8086;

// Address and identity of one PCI function; Ensure turns it into a configuration space.
struct FunctionLayout {
  PciLocation location;
  UINT16 device_id;
  UINT8 base_class;
  UINT8 sub_class;
  UINT8 interface;
};

// The storage builder selects rows by base class and looks the controllers up by literal location,
// so moving or reclassifying a SATA or USB row means changing it too.
constexpr FunctionLayout kFunctions[] = {
    {{0, 0x00, 0}, 0x0100, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_HOST, 0},
    {{0, 0x02, 0}, 0x0102, PCI_CLASS_DISPLAY, PCI_CLASS_DISPLAY_VGA, 0},
    {{0, 0x14, 0}, 0x1E31, PCI_CLASS_SERIAL, PCI_CLASS_SERIAL_USB, PCI_IF_XHCI},
    {{0, 0x19, 0}, 0x1502, PCI_CLASS_NETWORK, PCI_CLASS_NETWORK_ETHERNET, 0},
    {{0, 0x1A, 0}, 0x1E2D, PCI_CLASS_SERIAL, PCI_CLASS_SERIAL_USB, PCI_IF_EHCI},
    {{0, 0x1D, 0}, 0x2934, PCI_CLASS_SERIAL, PCI_CLASS_SERIAL_USB, PCI_IF_UHCI},
    {{0, 0x1F, 0}, 0x1E44, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_ISA, 0},
    {{0, 0x1F, 2}, 0x1E02, PCI_CLASS_MASS_STORAGE, PCI_CLASS_MASS_STORAGE_SATADPA, PCI_IF_MASS_STORAGE_AHCI},
    {{0, 0x1F, 5}, 0x1E08, PCI_CLASS_MASS_STORAGE, PCI_CLASS_MASS_STORAGE_IDE, 0x85},
};

constexpr UINT8 kRootPortDevice = 0x1C;
// A PCI device has at most eight functions, so the root ports fill this device completely as
// functions 0 to 7.
constexpr UINT8 kRootPorts = 8;

// One GiB is 2^21 blocks of 512 bytes, hence the shift. The CD sizes count larger blocks: 0x40000
// is 262,144 blocks of 2048 bytes.
constexpr UINT64 kDiskBlocks = 64ULL << 21;  // 64 GiB of 512-byte blocks
constexpr UINT64 kEspBlocks = 0x32000;       // 100 MiB
constexpr UINT64 kCdBlocks = 0x40000;        // 512 MiB of 2048-byte blocks
constexpr UINT64 kCdImageBlocks = 0x2000;    // 16 MiB El Torito image
constexpr UINT64 kStickBlocks = 8ULL << 21;  // 8 GiB

// The function at `location`, added with its reference identity when the board lacks it.
void Ensure(BoardHardware& board, const FunctionLayout& layout) {
  if (board.FindPciFunction(layout.location) == nullptr)
    board.AddPciFunction(layout.location, PciConfigSpace::Device(kIntel, layout.device_id, layout.base_class,
                                                               layout.sub_class, layout.interface));
}

// Makes a file tree with the named program at the removable-media boot path, where firmware looks
// when no boot entry names a file.
std::shared_ptr<FileTree> LoaderFiles(const std::string& program) {
  auto files = std::make_shared<FileTree>();
  files->AddProgram(kRemovableMediaBootFile, program);
  return files;
}

}  // namespace

void AddReferenceBoardPci(BoardHardware& board) {
  for (const FunctionLayout& layout : kFunctions) Ensure(board, layout);
  // Device ids go up by two per port, and the last bridge argument is the port number plus one:
  // port 3 gets id 0x1E16 and the value 4.
  for (UINT8 port = 0; port < kRootPorts; ++port) {
    PciLocation location{0, kRootPortDevice, port};
    if (board.FindPciFunction(location) == nullptr)
      board.AddPciFunction(location, PciConfigSpace::Bridge(kIntel, static_cast<UINT16>(0x1E10 + 2 * port),
                                                            static_cast<UINT8>(port + 1)));
  }
}

ReferenceStorage BuildReferenceBoardStorage(BoardHardware& board, const ReferenceStorageOptions& options) {
  ReferenceStorage made;
  // The storage and USB functions, and the LPC bridge as function 0 beside the SATA controllers.
  for (const FunctionLayout& layout : kFunctions)
    if (layout.base_class == PCI_CLASS_MASS_STORAGE || layout.base_class == PCI_CLASS_SERIAL ||
        layout.location == PciLocation{0, 0x1F, 0})
      Ensure(board, layout);

  made.esp_files = LoaderFiles(options.disk_loader);
  // The data partition takes all blocks between the ESP and the last 33, which GPT needs for its
  // backup: 32 blocks of entries and one header.
  made.disk = BuildGptDisk(
      board.Volumes(), kDiskBlocks, kReferenceDiskGuid,
      {{.unique = kReferenceEspGuid, .blocks = kEspBlocks, .files = made.esp_files, .label = u"ESP"},
       {.type = kBasicDataPartitionType,
        .unique = kReferenceDataGuid,
        .blocks = kDiskBlocks - 33 - (kFirstPartitionLba + kEspBlocks),
        .name = u"Basic data partition"}});
  auto ahci = std::make_shared<AtaController>(AtaControllerMode::Ahci);
  ahci->Attach(
      0, {.drive = Drive::Fixed(made.disk),
          .identity = {.model = "EMULATED SATA SSD 64GB", .serial = "EMU-SATA-0001", .rotation_rate = 1}});
  if (options.cd_drive) {
    made.cd_files = LoaderFiles(options.cd_loader);
    made.cd = BuildElToritoCd(board.Volumes(), kCdBlocks, kCdImageBlocks, made.cd_files, u"EMULATED_CD");
    // The disc is built and returned even when the drive starts empty, so a scenario can insert it
    // later.
    made.cd_drive = Drive::Removable(options.cd_inserted ? made.cd : nullptr);
    ahci->Attach(1, {.drive = made.cd_drive,
                     .identity = {.model = "EMULATED DVD-ROM", .serial = "EMU-ODD-0001"},
                     .atapi = true});
  }
  board.FindPciFunction({0, 0x1F, 2})->Attach(ahci);
  // This controller is present but has no drives attached.
  board.FindPciFunction({0, 0x1F, 5})->Attach(std::make_shared<AtaController>(AtaControllerMode::Ide));

  auto xhci = std::make_shared<UsbHostController>(3, 4);
  if (options.usb_stick) {
    made.usb_files = LoaderFiles(options.usb_loader);
    made.usb_stick =
        Drive::Removable(BuildSuperfloppy(board.Volumes(), kStickBlocks, made.usb_files, u"USBSTICK"));
    // The stick has port 0 and the keyboard port 1, so leaving one out doesn't move the other.
    xhci->Plug(0, std::make_shared<UsbMassStorageModel>(made.usb_stick));
  }
  if (options.usb_keyboard != nullptr)
    xhci->Plug(1, std::make_shared<UsbKeyboardModel>(*options.usb_keyboard));
  board.FindPciFunction({0, 0x14, 0})->Attach(xhci);
  // The two older USB controllers are attached with nothing plugged in.
  board.FindPciFunction({0, 0x1A, 0})->Attach(std::make_shared<UsbHostController>(2, 6));
  board.FindPciFunction({0, 0x1D, 0})->Attach(std::make_shared<UsbHostController>(1, 2));
  return made;
}

}  // namespace emulator
