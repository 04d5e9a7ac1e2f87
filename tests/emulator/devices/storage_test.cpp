/*
 * Builds a board with an AHCI and an IDE controller and checks what the storage drivers put on top
 * of them: block devices, partitions, file systems and programs loaded from them. The fixture only
 * attaches the hardware; handles appear once a test connects the controllers, and tests then look
 * them up by their text device paths. The CD drive object is shared between the fixture and the
 * controller, so a test can change the medium under running drivers, which notice it on the next
 * block read.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "emulator/core/program_image.h"
#include "emulator/devices/ata_controller.h"
#include "emulator/devices/disk_layout.h"
#include "emulator/devices/storage_drivers.h"
#include "tests/emulator/devices/board_fixture.h"
#include "uefi/protocols/disk_info.h"
#include "uefi/protocols/simple_file_system.h"

namespace emulator {
namespace {

using testing::HandleAt;
using testing::PathBytes;
using testing::PathsWith;

constexpr EFI_GUID kDiskGuid = {0x0D15C0DE, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
// The first three fields print as numbers and the last eight bytes in order, which gives the
// 5A5A5A5A-1234-5678-9ABC-DEF011223344 in kEsp. The disk's own GUID does not appear in the paths.
constexpr EFI_GUID kEspGuid = {0x5A5A5A5A, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44}};

// The middle Sata value is the port multiplier port; 0xFFFF stands for a device attached without a
// multiplier.
constexpr char kSataDisk[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)";
// The last two numbers are the partition's first block and its length. The length must match the
// .blocks value the fixture gives BuildGptDisk.
constexpr char kEsp[] =
    "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
    "HD(1,GPT,5A5A5A5A-1234-5678-9ABC-DEF011223344,0x800,0x8000)";
constexpr char kCdDrive[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)";
// The CDROM node holds boot entry 0, start 0x14 and size 0x64, the latter being the 100 passed to
// BuildElToritoCd in the media change test. The handle exists only while that disc is in the
// drive.
constexpr char kCdBoot[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)/CDROM(0x0,0x14,0x64)";
constexpr char kIdeDisk[] = "PciRoot(0x0)/Pci(0x1F,0x5)/Ata(Secondary,Master,0x0)";
constexpr char kIdePartition[] =
    "PciRoot(0x0)/Pci(0x1F,0x5)/Ata(Secondary,Master,0x0)/HD(1,MBR,0xCAFEF00D,0x800,0x1000)";

// AHCI at 00:1F.2 with a GPT disk on port 0 and an empty CD drive on port 1;
// IDE at 00:1F.5 with an MBR disk as secondary master.
class StorageTest : public testing::BoardFixture {
 protected:
  StorageTest() {
    // PCI requires function 0 on a device that has further functions, so the bridge has to be
    // there beside functions 2 and 5.
    board_.AddPciFunction({0, 0x1F, 0},
                          PciConfigSpace::Device(0x8086, 0x2918, PCI_CLASS_BRIDGE, PCI_CLASS_BRIDGE_ISA, 0));
    board_.AddPciFunction({0, 0x1F, 2},
                          PciConfigSpace::Device(0x8086, 0x2922, PCI_CLASS_MASS_STORAGE,
                                                 PCI_CLASS_MASS_STORAGE_SATADPA, PCI_IF_MASS_STORAGE_AHCI));
    board_.AddPciFunction({0, 0x1F, 5}, PciConfigSpace::Device(0x8086, 0x2926, PCI_CLASS_MASS_STORAGE,
                                                               PCI_CLASS_MASS_STORAGE_IDE, 0x85));
    // "osloader" is the name under which the image loading test registers the code to run for this
    // file.
    esp_files_->AddProgram(u"\\EFI\\BOOT\\BOOTX64.EFI", "osloader");
    esp_files_->AddFile(u"\\EFI\\BOOT\\notes.txt", {'h', 'e', 'l', 'l', 'o'});
    // The disk has 0x20000 blocks, so its last block is 0x1FFFF; the partition's 0x8000 blocks end
    // at 0x7FFF counted from its own start.
    auto disk = BuildGptDisk(board_.Volumes(), 0x20000, kDiskGuid,
                             {{.unique = kEspGuid, .blocks = 0x8000, .files = esp_files_, .label = u"ESP"}});
    auto ahci = std::make_shared<AtaController>(AtaControllerMode::Ahci);
    ahci->Attach(0,
                 {.drive = Drive::Fixed(disk), .identity = {.model = "QEMU HARDDISK", .serial = "QM00001"}});
    // The drive attached here is the one held in cd_drive_, so a later Insert or Eject on the
    // member reaches this port.
    ahci->Attach(
        1, {.drive = cd_drive_, .identity = {.model = "QEMU DVD-ROM", .serial = "QM00003"}, .atapi = true});
    board_.FindPciFunction({0, 0x1F, 2})->Attach(ahci);

    auto ide_disk = BuildMbrDisk(board_.Volumes(), 0x4000, 0xCAFEF00D,
                                 {{.type = 0x0C, .blocks = 0x1000, .files = std::make_shared<FileTree>()}});
    auto ide = std::make_shared<AtaController>(AtaControllerMode::Ide);
    // IdePosition turns channel and drive into the attach index; this pair is what the path shows
    // as Secondary,Master and WhichIde as 1 and 0.
    ide->Attach(IdePosition(kIdeSecondary, kIdeMaster), {.drive = Drive::Fixed(ide_disk)});
    board_.FindPciFunction({0, 0x1F, 5})->Attach(ide);
  }

  std::shared_ptr<FileTree> esp_files_ = std::make_shared<FileTree>();
  std::shared_ptr<Drive> cd_drive_ = Drive::Removable();
  // Built before the constructor body attaches the controllers, which works because the drivers
  // are not connected to them until the test asks. It is destroyed before the base fixture that
  // owns board_.
  StorageDrivers storage_{board_};
};

TEST_F(StorageTest, DevicesGetThePathsRealFirmwareBuilds) {
  ConnectAll();
  // The vectors compare in order as well as content: both SATA devices come before the partition
  // found on the first of them.
  EXPECT_EQ(PathsWith(EFI_BLOCK_IO_PROTOCOL_GUID),
            (std::vector<std::string>{kSataDisk, kCdDrive, kEsp, kIdeDisk, kIdePartition}));
  // The empty CD drive has a block device but no volume, so it is missing from this list.
  EXPECT_EQ(PathsWith(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID), (std::vector<std::string>{kEsp, kIdePartition}));
  // The partition type GUID is installed on the handle like a protocol, so the system partition
  // can be found by searching for that GUID.
  EXPECT_NE(platform_.Handles().HandlesWith(EFI_PART_TYPE_EFI_SYSTEM_PART_GUID), std::vector<EFI_HANDLE>{})
      << "the system partition is marked";

  // The board tables' form of port 0 is not what real firmware builds for a directly attached port.
  auto table_form = PathBytes(u"Sata(0x0,0x0,0x0)");
  // Type 3, subtype 0x12, length 0x000A, then port, multiplier port and unit as three 16-bit
  // zeros.
  EXPECT_EQ(std::vector<UINT8>(table_form.begin(), table_form.begin() + 10),
            (std::vector<UINT8>{0x03, 0x12, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(HandleAt("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)"), nullptr);
}

TEST_F(StorageTest, ControllerConnectWithoutRecursionMakesDisksButNoPartitions) {
  // Without recursion one layer is connected per call. This one creates the PCI function handles,
  // and the next HandleAt needs them to find the AHCI controller.
  ASSERT_EQ(bs_->ConnectController(pci_.RootBridgeHandle(), nullptr, nullptr, false), EFI_SUCCESS);
  ASSERT_EQ(bs_->ConnectController(HandleAt("PciRoot(0x0)/Pci(0x1F,0x2)"), nullptr, nullptr, false),
            EFI_SUCCESS);
  EXPECT_EQ(PathsWith(EFI_BLOCK_IO_PROTOCOL_GUID), (std::vector<std::string>{kSataDisk, kCdDrive}));

  // A remaining path names the one device to create.
  auto cd_node = PathBytes(u"Sata(0x1,0xFFFF,0x0)");
  // The disks made above must go first, or the list below could not show that just the named
  // device was created.
  ASSERT_EQ(bs_->DisconnectController(HandleAt("PciRoot(0x0)/Pci(0x1F,0x2)"), nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(bs_->ConnectController(HandleAt("PciRoot(0x0)/Pci(0x1F,0x2)"), nullptr,
                                   reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(cd_node.data()), false),
            EFI_SUCCESS);
  EXPECT_EQ(PathsWith(EFI_BLOCK_IO_PROTOCOL_GUID), std::vector<std::string>{kCdDrive});
}

TEST_F(StorageTest, DiskInfoIdentifiesEachDevice) {
  ConnectAll();
  auto* sata = ProtocolAt<EFI_DISK_INFO_PROTOCOL>(kSataDisk, EFI_DISK_INFO_PROTOCOL_GUID);
  auto* cd = ProtocolAt<EFI_DISK_INFO_PROTOCOL>(kCdDrive, EFI_DISK_INFO_PROTOCOL_GUID);
  auto* ide = ProtocolAt<EFI_DISK_INFO_PROTOCOL>(kIdeDisk, EFI_DISK_INFO_PROTOCOL_GUID);
  ASSERT_TRUE(sata && cd && ide);
  EXPECT_EQ(sata->Interface, EFI_DISK_INFO_AHCI_INTERFACE_GUID);
  EXPECT_EQ(ide->Interface, EFI_DISK_INFO_IDE_INTERFACE_GUID);

  UINT8 identify[512];
  // Deliberately too small: the failing call stores the required 512 in size, and the second call
  // passes that value back.
  UINT32 size = 100;
  EXPECT_EQ(sata->Identify(sata, identify, &size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 512u);
  ASSERT_EQ(sata->Identify(sata, identify, &size), EFI_SUCCESS);
  // The model starts at byte 54 and each 16-bit word has its two characters swapped: "QEMU
  // HARDDISK" padded to 14 characters is QE, MU, " H" and so on, stored as EQ, UM, "H ". The
  // serial number at byte 20 is stored the same way.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(identify + 54), 14), "EQUMH RADDSI K")
      << "ATA string byte order";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(identify + 20), 8), "MQ0000 1");
  // The 512 bytes must add up to 0 modulo 256; the cast keeps the running sum to eight bits.
  UINT8 sum = 0;
  for (UINT8 b : identify) sum = static_cast<UINT8>(sum + b);
  EXPECT_EQ(sum, 0) << "integrity word";
  UINT8 inquiry[36];
  size = sizeof(inquiry);
  EXPECT_EQ(sata->Inquiry(sata, inquiry, &size), EFI_NOT_FOUND) << "an ATA disk has no INQUIRY data";

  size = sizeof(identify);
  ASSERT_EQ(cd->Identify(cd, identify, &size), EFI_SUCCESS);
  // Byte 1 is the high half of the first identify word, whose top two bits read 10 for an ATAPI
  // device.
  EXPECT_EQ(identify[1] & 0xC0, 0x80) << "ATAPI device";
  size = sizeof(inquiry);
  ASSERT_EQ(cd->Inquiry(cd, inquiry, &size), EFI_SUCCESS);
  EXPECT_EQ(inquiry[0], 0x05) << "CD/DVD";
  EXPECT_EQ(inquiry[1], 0x80) << "removable";

  // Both start at 9, a value neither result has, so the 1 and 0 below must have been written by
  // the call.
  UINT32 channel = 9, device = 9;
  EXPECT_EQ(sata->WhichIde(sata, &channel, &device), EFI_UNSUPPORTED);
  ASSERT_EQ(ide->WhichIde(ide, &channel, &device), EFI_SUCCESS);
  EXPECT_EQ(channel, 1u);
  EXPECT_EQ(device, 0u);
}

TEST_F(StorageTest, BlockIoReadsWithinTheMedia) {
  ConnectAll();
  auto* disk = ProtocolAt<EFI_BLOCK_IO_PROTOCOL>(kSataDisk, EFI_BLOCK_IO_PROTOCOL_GUID);
  ASSERT_NE(disk, nullptr);
  EXPECT_FALSE(disk->Media->RemovableMedia);
  EXPECT_TRUE(disk->Media->MediaPresent);
  EXPECT_EQ(disk->Media->BlockSize, 512u);
  EXPECT_EQ(disk->Media->LastBlock, 0x1FFFFu);
  // Room for two blocks, so the read that runs off the end of the disk is refused for its range
  // and not for want of space.
  std::vector<UINT8> block(1024);
  ASSERT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 0, 512, block.data()), EFI_SUCCESS);
  EXPECT_EQ(block[510], 0x55);
  // The partition table starts at byte 446 and the type is byte 4 of an entry, so 450 is the type
  // of the first entry in the protective MBR.
  EXPECT_EQ(block[450], PMBR_GPT_PARTITION);
  // Two blocks starting at the last one: the first exists, the second does not, and the request as
  // a whole is refused.
  EXPECT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 0x1FFFF, 1024, block.data()), EFI_INVALID_PARAMETER);
  // 100 bytes is not a multiple of the 512-byte block.
  EXPECT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId, 0, 100, block.data()), EFI_BAD_BUFFER_SIZE);
  // A media ID other than the current one is refused even though the range is fine.
  EXPECT_EQ(disk->ReadBlocks(disk, disk->Media->MediaId + 1, 0, 512, block.data()), EFI_MEDIA_CHANGED);

  // The partition is a window: its block 0 is the disk's block 0x800, the volume's boot sector.
  auto* esp = ProtocolAt<EFI_BLOCK_IO_PROTOCOL>(kEsp, EFI_BLOCK_IO_PROTOCOL_GUID);
  ASSERT_NE(esp, nullptr);
  EXPECT_TRUE(esp->Media->LogicalPartition);
  EXPECT_EQ(esp->Media->LastBlock, 0x7FFFu);
  ASSERT_EQ(esp->ReadBlocks(esp, esp->Media->MediaId, 0, 512, block.data()), EFI_SUCCESS);
  // Byte 38 of a FAT12 or FAT16 boot sector is the extended boot signature, 0x29, so this is the
  // volume's sector and not the disk's MBR.
  EXPECT_EQ(block[38], 0x29);
  // Block 0x8000 of the partition would be block 0x8800 of the disk, which exists. The limit
  // applied is therefore the partition's own.
  EXPECT_EQ(esp->ReadBlocks(esp, esp->Media->MediaId, 0x8000, 512, block.data()), EFI_INVALID_PARAMETER);
}

TEST_F(StorageTest, MediaChangeIsReportedOnceAndBringsThePartitions) {
  ConnectAll();
  auto* cd = ProtocolAt<EFI_BLOCK_IO_PROTOCOL>(kCdDrive, EFI_BLOCK_IO_PROTOCOL_GUID);
  ASSERT_NE(cd, nullptr);
  EXPECT_TRUE(cd->Media->RemovableMedia);
  EXPECT_FALSE(cd->Media->MediaPresent);
  std::vector<UINT8> sector(2048);
  EXPECT_EQ(cd->ReadBlocks(cd, cd->Media->MediaId, 0, 2048, sector.data()), EFI_NO_MEDIA);

  auto cd_files = std::make_shared<FileTree>();
  cd_files->AddProgram(u"\\EFI\\BOOT\\BOOTX64.EFI", "installer");
  cd_drive_->Insert(BuildElToritoCd(board_.Volumes(), 1000, 100, cd_files, u"INSTALL"));
  // Taken after the insertion but before a read. The ID is one higher after the read below, so it
  // is the read that notices the new disc and updates Media.
  UINT32 old_id = cd->Media->MediaId;
  // This read fails although a disc is present, because it carries the old ID. The caller has to
  // take the new ID from Media and try again; the cd pointer itself stays usable.
  EXPECT_EQ(cd->ReadBlocks(cd, old_id, 0, 2048, sector.data()), EFI_MEDIA_CHANGED);
  EXPECT_EQ(cd->Media->MediaId, old_id + 1);
  EXPECT_TRUE(cd->Media->MediaPresent);
  EXPECT_TRUE(cd->Media->ReadOnly);
  // Sector 16 holds the first ISO 9660 volume descriptor, with the identifier CD001 from byte 1
  // on.
  EXPECT_EQ(cd->ReadBlocks(cd, cd->Media->MediaId, 16, 2048, sector.data()), EFI_SUCCESS);
  EXPECT_EQ(std::memcmp(sector.data() + 1, "CD001", 5), 0);
  // The media ID is current here, so the refusal comes from the disc being read-only.
  EXPECT_EQ(cd->WriteBlocks(cd, cd->Media->MediaId, 0, 2048, sector.data()), EFI_WRITE_PROTECTED);
  // The reinstall made the partition and file-system drivers look at the new medium.
  EXPECT_NE(ProtocolAt<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(kCdBoot, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID),
            nullptr);

  cd_drive_->Eject();
  // The ejection is noticed by this read too, and it takes the boot partition's handle away with
  // it.
  EXPECT_EQ(cd->ReadBlocks(cd, cd->Media->MediaId, 0, 2048, sector.data()), EFI_NO_MEDIA);
  EXPECT_FALSE(cd->Media->MediaPresent);
  EXPECT_EQ(HandleAt(kCdBoot), nullptr);
}

TEST_F(StorageTest, LoadImageFromTheSystemPartitionByItsFullPath) {
  EFI_HANDLE started_from = nullptr;
  // The file on the partition only names the program; this lambda is what StartImage runs. It
  // records the device its own image was loaded from, for the comparison with the partition's
  // handle.
  platform_.Images().RegisterProgram("osloader", [&](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
    VOID* loaded = nullptr;
    st->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded);
    started_from = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(loaded)->DeviceHandle;
    return EFI_SUCCESS;
  });
  ConnectAll();
  auto path = PathBytes(
      u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
      u"HD(1,GPT,5A5A5A5A-1234-5678-9ABC-DEF011223344,0x800,0x8000)/\\EFI\\BOOT\\BOOTX64.EFI");
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(bs_->LoadImage(false, platform_.CoreImageHandle(),
                           reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(path.data()), nullptr, 0, &image),
            EFI_SUCCESS);
  ASSERT_EQ(bs_->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(started_from, HandleAt(kEsp));
  EXPECT_EQ(storage_.FileSystems().OpenFileCount(), 0u) << "LoadImage closed what it opened";

  // Only the file name differs from the path that worked, so the error is about the file and not
  // about the partition.
  auto missing = PathBytes(
      u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/"
      u"HD(1,GPT,5A5A5A5A-1234-5678-9ABC-DEF011223344,0x800,0x8000)/\\EFI\\BOOT\\NONE.EFI");
  EXPECT_EQ(bs_->LoadImage(false, platform_.CoreImageHandle(),
                           reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(missing.data()), nullptr, 0, &image),
            EFI_NOT_FOUND);
}

// Reads every entry of a directory handle, as names.
std::vector<std::u16string> ListDirectory(EFI_FILE_PROTOCOL* directory) {
  std::vector<std::u16string> names;
  for (;;) {
    // A zero size asks how much the next entry needs and does not move past it. At the end of the
    // directory the read succeeds instead of reporting a small buffer, and that ends the loop.
    UINTN size = 0;
    if (directory->Read(directory, &size, nullptr) != EFI_BUFFER_TOO_SMALL) break;
    std::vector<UINT8> buffer(size);
    EXPECT_EQ(directory->Read(directory, &size, buffer.data()), EFI_SUCCESS);
    // FileName lies inside buffer, which is freed at the end of this pass, so the name is copied
    // out as a string.
    names.push_back(reinterpret_cast<const EFI_FILE_INFO*>(buffer.data())->FileName);
  }
  return names;
}

TEST_F(StorageTest, FileProtocolServesTheTreeReadOnly) {
  ConnectAll();
  auto* fs = ProtocolAt<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(kEsp, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  ASSERT_NE(fs, nullptr);
  EFI_FILE_PROTOCOL* root = nullptr;
  ASSERT_EQ(fs->OpenVolume(fs, &root), EFI_SUCCESS);

  EFI_FILE_PROTOCOL* boot = nullptr;
  ASSERT_EQ(root->Open(root, &boot, u"efi\\Boot\\\\", EFI_FILE_MODE_READ, 0), EFI_SUCCESS)
      << "any case, extra slashes";
  // The entries keep their stored case although the directory was opened as "efi\Boot", and a
  // directory below the root lists "." and ".." first.
  EXPECT_EQ(ListDirectory(boot), (std::vector<std::u16string>{u".", u"..", u"BOOTX64.EFI", u"notes.txt"}));
  EXPECT_TRUE(ListDirectory(boot).empty()) << "the listing ended";
  // The position belongs to the handle, so a second listing starts at the end until it is set back
  // to 0.
  EXPECT_EQ(boot->SetPosition(boot, 0), EFI_SUCCESS);
  EXPECT_EQ(ListDirectory(boot).size(), 4u);

  EFI_FILE_PROTOCOL* notes = nullptr;
  // The name is resolved from the boot directory's handle, up one level and down again, ignoring
  // case.
  ASSERT_EQ(boot->Open(boot, &notes, u"..\\BOOT\\NOTES.TXT", EFI_FILE_MODE_READ, 0), EFI_SUCCESS);
  char text[8] = {};
  // The file has five bytes. Three are read first, then eight are asked for and the remaining two
  // arrive, and a further read succeeds with size 0.
  UINTN size = 3;
  ASSERT_EQ(notes->Read(notes, &size, text), EFI_SUCCESS);
  EXPECT_EQ(std::string(text, size), "hel");
  size = sizeof(text);
  ASSERT_EQ(notes->Read(notes, &size, text), EFI_SUCCESS);
  EXPECT_EQ(std::string(text, size), "lo");
  size = sizeof(text);
  EXPECT_EQ(notes->Read(notes, &size, text), EFI_SUCCESS);
  EXPECT_EQ(size, 0u) << "end of file";
  UINTN info_size = 0;
  EXPECT_EQ(notes->GetInfo(notes, &EFI_FILE_INFO_ID, &info_size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<UINT8> info(info_size);
  ASSERT_EQ(notes->GetInfo(notes, &EFI_FILE_INFO_ID, &info_size, info.data()), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<EFI_FILE_INFO*>(info.data())->FileSize, 5u);
  EXPECT_EQ(std::u16string(reinterpret_cast<EFI_FILE_INFO*>(info.data())->FileName), u"notes.txt");
  UINTN written = 1;
  EXPECT_EQ(notes->Write(notes, &written, text), EFI_ACCESS_DENIED);

  UINTN label_size = 0;
  EXPECT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_ID, &label_size, nullptr), EFI_BUFFER_TOO_SMALL);
  std::vector<UINT8> fs_info(label_size);
  ASSERT_EQ(root->GetInfo(root, &EFI_FILE_SYSTEM_INFO_ID, &label_size, fs_info.data()), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(reinterpret_cast<EFI_FILE_SYSTEM_INFO*>(fs_info.data())->VolumeLabel), u"ESP");
  // 0x8000 blocks of 512 bytes, 16 MiB: the size of the partition.
  EXPECT_EQ(reinterpret_cast<EFI_FILE_SYSTEM_INFO*>(fs_info.data())->VolumeSize, 0x8000u * 512);

  struct OpenCase {
    const char16_t* name;
    UINT64 mode;
    EFI_STATUS expected;
  };
  // The cases cover a missing name, a path that goes on through a file, the parent of the root,
  // creation on a read-only volume, and write mode without read, which UEFI does not accept as a
  // combination.
  const OpenCase cases[] = {
      {u"\\EFI\\BOOT\\MISSING.EFI", EFI_FILE_MODE_READ, EFI_NOT_FOUND},
      {u"\\EFI\\BOOT\\notes.txt\\more", EFI_FILE_MODE_READ, EFI_NOT_FOUND},
      {u"..", EFI_FILE_MODE_READ, EFI_NOT_FOUND},
      {u"\\NEW.TXT", EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, EFI_WRITE_PROTECTED},
      {u"\\EFI", EFI_FILE_MODE_WRITE, EFI_INVALID_PARAMETER},
  };
  for (const OpenCase& c : cases) {
    EFI_FILE_PROTOCOL* file = nullptr;
    EXPECT_EQ(root->Open(root, &file, c.name, c.mode, 0), c.expected) << testing::Narrow(c.name);
  }
  // Ten characters over the limit is an invalid parameter, where a name of legal length that does
  // not exist would be "not found".
  std::u16string endless(kMaxFileNameChars + 10, u'A');
  EFI_FILE_PROTOCOL* file = nullptr;
  EXPECT_EQ(root->Open(root, &file, endless.c_str(), EFI_FILE_MODE_READ, 0), EFI_INVALID_PARAMETER);

  // Root, boot and notes are the three; the failed opens above left nothing behind in the count.
  EXPECT_EQ(storage_.FileSystems().OpenFileCount(), 3u);
  for (EFI_FILE_PROTOCOL* open : {notes, boot, root}) EXPECT_EQ(open->Close(open), EFI_SUCCESS);
  EXPECT_EQ(storage_.FileSystems().OpenFileCount(), 0u);
}

TEST_F(StorageTest, FilesOpenWhenTheDiskGoesAwayAnswerMediaChanged) {
  ConnectAll();
  auto* fs = ProtocolAt<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL>(kEsp, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID);
  ASSERT_NE(fs, nullptr);
  EFI_FILE_PROTOCOL* root = nullptr;
  ASSERT_EQ(fs->OpenVolume(fs, &root), EFI_SUCCESS);

  // Removes the disk and its partition while root is still open on the volume.
  ASSERT_EQ(bs_->DisconnectController(HandleAt("PciRoot(0x0)/Pci(0x1F,0x2)"), nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(HandleAt(kSataDisk), nullptr);
  EXPECT_EQ(HandleAt(kEsp), nullptr);
  UINTN size = 0;
  // The file object outlives its volume and answers with an error. It still has to be closed, and
  // the count only drops to zero after that.
  EXPECT_EQ(root->Read(root, &size, nullptr), EFI_MEDIA_CHANGED);
  EXPECT_EQ(root->Close(root), EFI_SUCCESS);
  EXPECT_EQ(storage_.FileSystems().OpenFileCount(), 0u);
}

}  // namespace
}  // namespace emulator
