/*
 * Plugs emulated USB devices into three host controllers and checks the driver layers above them,
 * from raw descriptors and control transfers to block devices, files and keyboard input. The
 * fixture wires up the hardware, ConnectAll brings up the handles, and the tests find devices by
 * controller and port in the device path. Key presses come from the shared script keys_, whose
 * entries fall due on the emulated clock, so tests wait on events to make time pass. The last test
 * feeds damaged bytes straight to the configuration parser.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/devices/disk_layout.h"
#include "emulator/devices/storage_drivers.h"
#include "emulator/devices/usb_configuration.h"
#include "emulator/devices/usb_drivers.h"
#include "emulator/devices/usb_host_controller.h"
#include "emulator/devices/usb_keyboard_model.h"
#include "emulator/devices/usb_mass_storage_model.h"
#include "protocols/usb_mass_storage_info.h"
#include "tests/emulator/devices/board_fixture.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/simple_file_system.h"

namespace emulator {
namespace {

using testing::HandleAt;
using testing::PathBytes;
using testing::PathsWith;

// The first USB number is the port the device is plugged into, the second its interface. The
// fixture's Plug calls and PCI addresses must agree with these paths.
constexpr char kStick[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x0,0x0)";
constexpr char kKeyboard[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";
constexpr char kCardReader[] = "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)";

// The controllers differ in PCI terms only by device number and the programming interface byte,
// which marks them as XHCI, EHCI or UHCI. The shared pointer lets the fixture keep hold of a
// controller after it is attached.
void AddUsbController(BoardHardware& board, UINT8 device, UINT8 interface,
                      std::shared_ptr<UsbHostController> hc) {
  board
      .AddPciFunction({0, device, 0}, PciConfigSpace::Device(0x8086, 0x1E31, PCI_CLASS_SERIAL,
                                                             PCI_CLASS_SERIAL_USB, interface))
      .Attach(std::move(hc));
}

// XHCI at 00:14.0 with a stick on port 0 and a keyboard on port 1; EHCI at
// 00:1A.0 with nothing; UHCI at 00:1D.0 with an empty card reader on port 1.
class UsbTest : public testing::BoardFixture {
 protected:
  UsbTest() {
    auto files = std::make_shared<FileTree>();
    files->AddProgram(u"\\EFI\\BOOT\\BOOTX64.EFI", "stickloader");
    // The volume starts at block 0 with no partition table, so the file system ends up on the
    // stick's own handle.
    auto stick = BuildSuperfloppy(board_.Volumes(), 0x10000, files, u"STICK");
    xhci_->Plug(0, std::make_shared<UsbMassStorageModel>(Drive::Removable(stick)));
    // The model is built before the tests script their keys, and presses added to keys_ later
    // still reach it.
    xhci_->Plug(1, std::make_shared<UsbKeyboardModel>(keys_));
    uhci_->Plug(1, std::make_shared<UsbMassStorageModel>(card_reader_,
                                                         UsbMassStorageIdentity{.product = u"Card Reader"}));
    AddUsbController(board_, 0x14, PCI_IF_XHCI, xhci_);
    // The first constructor argument is what the host controller protocol reports as its major
    // revision: 2 here, 3 and 1 for the other two.
    AddUsbController(board_, 0x1A, PCI_IF_EHCI, std::make_shared<UsbHostController>(2, 6));
    AddUsbController(board_, 0x1D, PCI_IF_UHCI, uhci_);
  }

  KeyScript keys_;
  // Starts without a card; the test inserts one through this pointer while the reader model holds
  // the same drive.
  std::shared_ptr<Drive> card_reader_ = Drive::Removable();
  std::shared_ptr<UsbHostController> xhci_ = std::make_shared<UsbHostController>(3, 4);
  std::shared_ptr<UsbHostController> uhci_ = std::make_shared<UsbHostController>(1, 2);
  StorageDrivers storage_{board_};
  UsbDrivers usb_{board_};
};

TEST_F(UsbTest, HostControllersAndDevicesAppearWithTheirPaths) {
  ConnectAll();
  std::vector<UINT16> revisions;
  for (EFI_HANDLE handle : platform_.Handles().HandlesWith(EFI_USB2_HC_PROTOCOL_GUID))
    revisions.push_back(
        static_cast<EFI_USB2_HC_PROTOCOL*>(platform_.Handles().Interface(handle, EFI_USB2_HC_PROTOCOL_GUID))
            ->MajorRevision);
  // The order follows the controllers' device numbers 0x14, 0x1A and 0x1D. The middle one has no
  // devices, so it counts here but adds no path to the list below.
  EXPECT_EQ(revisions, (std::vector<UINT16>{3, 2, 1}));
  EXPECT_EQ(PathsWith(EFI_USB_IO_PROTOCOL_GUID), (std::vector<std::string>{kStick, kKeyboard, kCardReader}));
}

TEST_F(UsbTest, UsbIoGivesTheDescriptorsTheDeviceSent) {
  ConnectAll();
  auto* stick = ProtocolAt<EFI_USB_IO_PROTOCOL>(kStick, EFI_USB_IO_PROTOCOL_GUID);
  ASSERT_NE(stick, nullptr);
  EFI_USB_DEVICE_DESCRIPTOR device{};
  ASSERT_EQ(stick->UsbGetDeviceDescriptor(stick, &device), EFI_SUCCESS);
  EXPECT_EQ(device.IdVendor, 0x0781);
  EXPECT_EQ(device.IdProduct, 0x5567);
  EFI_USB_INTERFACE_DESCRIPTOR interface {};
  ASSERT_EQ(stick->UsbGetInterfaceDescriptor(stick, &interface), EFI_SUCCESS);
  // Class 8, subclass 6, protocol 0x50: mass storage with SCSI commands over bulk-only transport.
  EXPECT_EQ(std::vector<UINT8>(
                {interface.InterfaceClass, interface.InterfaceSubClass, interface.InterfaceProtocol}),
            std::vector<UINT8>({0x08, 0x06, 0x50}));
  EFI_USB_ENDPOINT_DESCRIPTOR endpoint{};
  // The index counts from 0, so 1 is the second endpoint and 2 is past the last. Address 0x02 has
  // its top bit clear, which makes it an OUT endpoint.
  ASSERT_EQ(stick->UsbGetEndpointDescriptor(stick, 1, &endpoint), EFI_SUCCESS);
  EXPECT_EQ(endpoint.EndpointAddress, 0x02);
  EXPECT_EQ(stick->UsbGetEndpointDescriptor(stick, 2, &endpoint), EFI_NOT_FOUND);

  UINT16* languages = nullptr;
  UINT16 size = 0;
  ASSERT_EQ(stick->UsbGetSupportedLanguages(stick, &languages, &size), EFI_SUCCESS);
  // The size is in bytes, so 2 means one 16-bit language ID.
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(languages[0], 0x0409);
  CHAR16* serial = nullptr;
  ASSERT_EQ(stick->UsbGetStringDescriptor(stick, 0x0409, device.StrSerialNumber, &serial), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(serial), u"4C530001230101");
  // The string was allocated from pool for the caller, who has to free it.
  bs_->FreePool(serial);
  EXPECT_EQ(stick->UsbGetStringDescriptor(stick, 0x0407, device.StrSerialNumber, &serial), EFI_NOT_FOUND)
      << "a language the device does not have";
  // String index 0 is where a device keeps its language list, so it does not name a string.
  EXPECT_EQ(stick->UsbGetStringDescriptor(stick, 0x0409, 0, &serial), EFI_NOT_FOUND);

  // The bus is reachable for class requests and survives a port reset.
  UINT8 max_lun = 0xFF;
  UINT32 status = 0;
  // 0xA1 is a class request to an interface that returns data, 0xFE asks for the highest logical
  // unit number, and the final 1 is the reply's length. The answer 0 means a single unit; max_lun
  // starts at 0xFF so that a missing write would show.
  EFI_USB_DEVICE_REQUEST get_max_lun = {0xA1, 0xFE, 0, 0, 1};
  ASSERT_EQ(stick->UsbControlTransfer(stick, &get_max_lun, EfiUsbDataIn, 1000, &max_lun, 1, &status),
            EFI_SUCCESS);
  EXPECT_EQ(max_lun, 0);
  ASSERT_EQ(stick->UsbPortReset(stick), EFI_SUCCESS);
  ASSERT_EQ(stick->UsbControlTransfer(stick, &get_max_lun, EfiUsbDataIn, 1000, &max_lun, 1, &status),
            EFI_SUCCESS);
}

TEST_F(UsbTest, MassStorageServesTheStickAndItsFiles) {
  ConnectAll();
  auto* block_io = ProtocolAt<EFI_BLOCK_IO_PROTOCOL>(kStick, EFI_BLOCK_IO_PROTOCOL_GUID);
  ASSERT_NE(block_io, nullptr);
  EXPECT_TRUE(block_io->Media->RemovableMedia);
  EXPECT_TRUE(block_io->Media->MediaPresent);
  EXPECT_EQ(block_io->Media->LastBlock, 0xFFFFu);
  // 200 blocks come to 102400 bytes, so the driver has to split the request into several commands
  // and join the results.
  std::vector<UINT8> blocks(512 * 200);
  ASSERT_EQ(block_io->ReadBlocks(block_io, block_io->Media->MediaId, 0, blocks.size(), blocks.data()),
            EFI_SUCCESS)
      << "more than one READ(10) worth";
  EXPECT_EQ(blocks[38], 0x29) << "a partitionless FAT volume";
  // Byte 21 of a FAT boot sector is the media descriptor; 0xF8 is the usual value for a fixed disk
  // and is used on sticks too.
  EXPECT_EQ(blocks[21], 0xF8);

  auto* info =
      ProtocolAt<USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL>(kStick, USB_MASS_STORAGE_DEVICE_INFO_PROTOCOL_GUID);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->PeripheralDeviceType, 0);
  EXPECT_EQ(info->InterfaceSubClass, USB_MASS_STORE_SCSI);
  EXPECT_EQ(info->CdRom, 0);
  EXPECT_EQ(std::u16string(info->DeviceName), u"Emulated USB Flash Disk");

  bool started = false;
  platform_.Images().RegisterProgram("stickloader", [&](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    started = true;
    return EFI_SUCCESS;
  });
  // The file name follows the USB node directly, with no HD node between them, because the stick
  // has no partitions.
  auto path = PathBytes(u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x0,0x0)/\\EFI\\BOOT\\BOOTX64.EFI");
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(bs_->LoadImage(true, platform_.CoreImageHandle(),
                           reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data()), nullptr, 0, &image),
            EFI_SUCCESS);
  ASSERT_EQ(bs_->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(started);
}

TEST_F(UsbTest, CardReaderReportsTheNewCardOnce) {
  ConnectAll();
  auto* reader = ProtocolAt<EFI_BLOCK_IO_PROTOCOL>(kCardReader, EFI_BLOCK_IO_PROTOCOL_GUID);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->Media->MediaPresent);
  std::vector<UINT8> block(512);
  EXPECT_EQ(reader->ReadBlocks(reader, reader->Media->MediaId, 0, 512, block.data()), EFI_NO_MEDIA);

  // The card has 0x8000 blocks, so LastBlock becomes 0x7FFF, and its one partition begins at 0x800
  // as the path checked below says.
  auto card = BuildMbrDisk(
      board_.Volumes(), 0x8000, 0x12345678,
      {{.type = 0x0C, .blocks = 0x4000, .files = std::make_shared<FileTree>(), .label = u"CARD"}});
  card_reader_->Insert(card);
  // The ID is read after the card went in and is still the old one; the read that follows detects
  // the card, fails once and raises the ID by one.
  UINT32 old_id = reader->Media->MediaId;
  EXPECT_EQ(reader->ReadBlocks(reader, old_id, 0, 512, block.data()), EFI_MEDIA_CHANGED);
  EXPECT_EQ(reader->Media->MediaId, old_id + 1);
  EXPECT_EQ(reader->Media->LastBlock, 0x7FFFu);
  ASSERT_EQ(reader->ReadBlocks(reader, reader->Media->MediaId, 0, 512, block.data()), EFI_SUCCESS);
  EXPECT_EQ(block[510], 0x55);
  EXPECT_NE(HandleAt(std::string(kCardReader) + "/HD(1,MBR,0x12345678,0x800,0x4000)"), nullptr)
      << "the partition driver saw the card after the reinstall";

  card_reader_->Eject();
  EXPECT_EQ(reader->ReadBlocks(reader, reader->Media->MediaId, 0, 512, block.data()), EFI_NO_MEDIA);
  EXPECT_FALSE(reader->Media->MediaPresent);
}

TEST_F(UsbTest, KeyboardTypesTheScriptedKeysAtTheirTimes) {
  // The last two presses are identical so that one can be read through the extended protocol and
  // the other through the simple one, which report Ctrl+C differently.
  keys_.Press(100 * kTicksPerMillisecond, Scan(SCAN_F2))
      .Press(200 * kTicksPerMillisecond, Char(u'A'))
      .Press(300 * kTicksPerMillisecond, Char(u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED))
      .Press(400 * kTicksPerMillisecond, Char(u'c', EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED));
  ConnectAll();
  auto* text_in = ProtocolAt<EFI_SIMPLE_TEXT_INPUT_PROTOCOL>(kKeyboard, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
  auto* text_in_ex =
      ProtocolAt<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL>(kKeyboard, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID);
  ASSERT_TRUE(text_in && text_in_ex);

  // The notification is a plain function pointer without a context argument, so the lambda cannot
  // capture and the counter has to be static. It is set to 0 again below because a static is
  // initialised just once, even if the test runs repeatedly in one process.
  static int f2_notifications = 0;
  f2_notifications = 0;
  // Zero shift and toggle states match the key whatever its state: the F2 read below carries
  // EFI_SHIFT_STATE_VALID and is still counted.
  EFI_KEY_DATA f2 = {{SCAN_F2, 0}, {0, 0}};
  VOID* registration = nullptr;
  ASSERT_EQ(text_in_ex->RegisterKeyNotify(
                text_in_ex, &f2,
                [](EFI_KEY_DATA*) EFIAPI -> EFI_STATUS {
                  ++f2_notifications;
                  return EFI_SUCCESS;
                },
                &registration),
            EFI_SUCCESS);

  EFI_KEY_DATA key{};
  EXPECT_EQ(text_in_ex->ReadKeyStrokeEx(text_in_ex, &key), EFI_NOT_READY) << "nothing before its time";
  UINTN index = 0;
  ASSERT_EQ(bs_->WaitForEvent(1, &text_in_ex->WaitForKeyEx, &index), EFI_SUCCESS);
  // A lower bound and not an exact time, since the key is seen when the keyboard is polled.
  EXPECT_GE(platform_.Clock().Now(), 100 * kTicksPerMillisecond);
  ASSERT_EQ(text_in_ex->ReadKeyStrokeEx(text_in_ex, &key), EFI_SUCCESS);
  EXPECT_EQ(key.Key.ScanCode, SCAN_F2);
  EXPECT_EQ(key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID);

  ASSERT_EQ(bs_->WaitForEvent(1, &text_in_ex->WaitForKeyEx, &index), EFI_SUCCESS);
  ASSERT_EQ(text_in_ex->ReadKeyStrokeEx(text_in_ex, &key), EFI_SUCCESS);
  EXPECT_EQ(key.Key.UnicodeChar, u'A');
  // The script gave just the letter A. The keyboard has to send the A key together with Shift to
  // produce it, and the driver reports that Shift.
  EXPECT_EQ(key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED) << "typed with Shift";

  ASSERT_EQ(bs_->WaitForEvent(1, &text_in_ex->WaitForKeyEx, &index), EFI_SUCCESS);
  ASSERT_EQ(text_in_ex->ReadKeyStrokeEx(text_in_ex, &key), EFI_SUCCESS);
  EXPECT_EQ(key.Key.UnicodeChar, u'c');
  EXPECT_EQ(key.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);
  EFI_INPUT_KEY plain{};
  ASSERT_EQ(bs_->WaitForEvent(1, &text_in->WaitForKey, &index), EFI_SUCCESS);
  ASSERT_EQ(text_in->ReadKeyStroke(text_in, &plain), EFI_SUCCESS);
  // The simple protocol has no shift state to return, so Ctrl with c, the third letter, arrives as
  // character 3. The extended read above kept u'c' and the Ctrl flag apart.
  EXPECT_EQ(plain.UnicodeChar, 0x03) << "Ctrl+C as its control character";

  EXPECT_EQ(f2_notifications, 1);
  EXPECT_EQ(text_in_ex->UnregisterKeyNotify(text_in_ex, registration), EFI_SUCCESS);
  // The first call used up the registration, so the same handle is no longer valid.
  EXPECT_EQ(text_in_ex->UnregisterKeyNotify(text_in_ex, registration), EFI_INVALID_PARAMETER);
  // The four scripted presses were taken one by one, with none lost or left over.
  EXPECT_EQ(keys_.Remaining(), 0u);
}

TEST_F(UsbTest, CapsLockSetByTheHostLightsTheLedAndShiftsLetters) {
  // Replaces the fixture's keyboard on port 1 before anything is connected, so that the test holds
  // the model and can read its LEDs.
  auto keyboard = std::make_shared<UsbKeyboardModel>(keys_);
  xhci_->Plug(1, keyboard);
  keys_.Press(100 * kTicksPerMillisecond, Char(u'q')).Press(200 * kTicksPerMillisecond, Char(u'Q'));
  ConnectAll();
  auto* text_in_ex =
      ProtocolAt<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL>(kKeyboard, EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID);
  ASSERT_NE(text_in_ex, nullptr);
  UINT8 toggles = EFI_TOGGLE_STATE_VALID | EFI_KEY_STATE_EXPOSED;
  EXPECT_EQ(text_in_ex->SetState(text_in_ex, &toggles), EFI_UNSUPPORTED) << "no partial key strokes";
  toggles = EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE;
  ASSERT_EQ(text_in_ex->SetState(text_in_ex, &toggles), EFI_SUCCESS);
  // Bit 1 of the HID LED report is Caps Lock. The host sets it with an output report, so this
  // shows that SetState got as far as the device.
  EXPECT_EQ(keyboard->Leds(), 0x02) << "the Caps Lock LED";

  std::u16string typed;
  for (int i = 0; i < 2; ++i) {
    UINTN index = 0;
    EFI_KEY_DATA key{};
    ASSERT_EQ(bs_->WaitForEvent(1, &text_in_ex->WaitForKeyEx, &index), EFI_SUCCESS);
    ASSERT_EQ(text_in_ex->ReadKeyStrokeEx(text_in_ex, &key), EFI_SUCCESS);
    EXPECT_EQ(key.KeyState.KeyToggleState, EFI_TOGGLE_STATE_VALID | EFI_CAPS_LOCK_ACTIVE);
    typed.push_back(key.Key.UnicodeChar);
  }
  // The key for q without Shift gives Q under Caps Lock. Q is scripted as Shift with the same key,
  // and the two cancel out to q.
  EXPECT_EQ(typed, u"Qq") << "the key for q, then Shift with it, under Caps Lock";
}

TEST_F(UsbTest, DisconnectingTheControllerStopsItsDevices) {
  // Due at one second, well after the disconnect, so it stays in the script unless something still
  // polls.
  keys_.Press(kTicksPerSecond, Scan(SCAN_ESC));
  ConnectAll();
  ASSERT_NE(HandleAt(kKeyboard), nullptr);
  ASSERT_EQ(bs_->DisconnectController(HandleAt("PciRoot(0x0)/Pci(0x14,0x0)"), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(HandleAt(kStick), nullptr);
  EXPECT_EQ(HandleAt(kKeyboard), nullptr);
  EXPECT_TRUE(platform_.Handles().HandlesWith(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID).empty());
  // Two million microseconds take the clock past the key's time. It remains in the script, which
  // shows that nothing polled the keyboard.
  bs_->Stall(2 * 1000 * 1000);  // the keyboard's polling timer is gone with it
  EXPECT_EQ(keys_.Remaining(), 1u);

  // Connecting again finds both devices anew.
  ASSERT_EQ(bs_->ConnectController(HandleAt("PciRoot(0x0)/Pci(0x14,0x0)"), nullptr, nullptr, true),
            EFI_SUCCESS);
  EXPECT_NE(HandleAt(kStick), nullptr);
  EXPECT_NE(HandleAt(kKeyboard), nullptr);
}

TEST(UsbConfiguration, DescriptorWalkIsBounded) {
  // Configuration header, interface 0 (two endpoints), its alternate setting 1 with one endpoint.
  std::vector<UINT8> good = {9, 2, 41,   0, 1, 1, 0, 0x80, 50,  //
                             9, 4, 0,    0, 2, 8, 6, 0x50, 0,   //
                             7, 5, 0x81, 2, 0, 2, 0,            //
                             7, 5, 0x02, 2, 0, 2, 0,            //
                             9, 4, 0,    1, 1, 8, 6, 0x50, 0};
  // The total of 41 in byte 2 is 9 + 9 + 7 + 7 + 9. The descriptors start at offsets 0, 9, 18, 25
  // and 32, which the damage below relies on.
  UsbConfigurationInfo info;
  ASSERT_TRUE(ParseUsbConfiguration(good, &info));
  ASSERT_EQ(info.interfaces.size(), 1u) << "alternate settings are not interfaces of their own";
  EXPECT_EQ(info.interfaces[0].endpoints.size(), 2u);

  struct Case {
    const char* what;
    std::function<void(std::vector<UINT8>&)> damage;
    bool accepted;
  };
  // At offset 18 a zero length would keep the walk from advancing. At offset 32 a length of 40
  // would reach 72, beyond the 41 bytes there are. A claimed total of 200 is harmless because the
  // walk stops at the bytes supplied.
  const Case cases[] = {
      {"a descriptor of length zero", [](auto& b) { b[18] = 0; }, false},
      {"a descriptor running past the total", [](auto& b) { b[32] = 40; }, false},
      {"a total longer than what was sent is cut to it", [](auto& b) { b[2] = 200; }, true},
      {"a header that is not a configuration", [](auto& b) { b[1] = 1; }, false},
      {"no interface at all",
       [](auto& b) {
         b.resize(9);
         // Keeps the total in step with the shortened data, so the refusal is due to the missing
         // interface and not to a wrong length.
         b[2] = 9;
       },
       false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one case's damage does not carry over into the next.
    std::vector<UINT8> bytes = good;
    c.damage(bytes);
    EXPECT_EQ(ParseUsbConfiguration(bytes, &info), c.accepted) << c.what;
  }
}

}  // namespace
}  // namespace emulator
