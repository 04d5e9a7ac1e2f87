// The reference board of the drivers' board tables, in C++: its PCI
// functions, and its storage and USB devices.
//
//   00:00.0 host bridge          00:19.0 LAN                 00:1F.0 LPC bridge
//   00:02.0 VGA                  00:1A.0 EHCI (USB 2)        00:1F.2 SATA, AHCI
//   00:14.0 XHCI (USB 3)         00:1C.0-7 PCIe root ports   00:1F.5 SATA, IDE mode
//                                (secondary buses 1-8)       00:1D.0 UHCI (USB 1)
//
// Storage (BuildReferenceBoardStorage):
//
//   PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)           64 GiB SATA disk, GPT
//     .../HD(1,GPT,D5716D0B-88D8-44B1-8A1A-5574EC30CB08,0x800,0x32000)     EFI system partition
//         \EFI\BOOT\BOOTX64.EFI                                 the OS loader ("osloader")
//     .../HD(2,GPT,D97756A6-A035-4474-A993-751D9F885C93,0x32800,0x7FCD7DF) data, no file system
//   PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0xFFFF,0x0)           CD-ROM drive (optional)
//     .../CDROM(0x0,0x14,0x2000)                               El Torito EFI image, \EFI\BOOT\BOOTX64.EFI
//   PciRoot(0x0)/Pci(0x14,0x0)/USB(0x0,0x0)                   USB stick (optional), no partition
//         \EFI\BOOT\BOOTX64.EFI                                 table: a FAT volume over the whole stick
//   PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)                   USB keyboard (optional)
//
// The IDE controller at 00:1F.5 has no devices; the root ports have nothing
// behind them. Tests and scenarios add what they need to the board.
#pragma once

#include <memory>
#include <string>

#include "emulator/devices/board_hardware.h"
#include "emulator/devices/disk_image.h"
#include "emulator/devices/drive.h"
#include "emulator/devices/file_tree.h"
#include "emulator/devices/key_script.h"

namespace emulator {

inline constexpr EFI_GUID kReferenceDiskGuid = {
    0x09D635D5, 0x1470, 0x4B90, {0xAC, 0x0C, 0x45, 0x09, 0xA2, 0x29, 0x7B, 0x7B}};
inline constexpr EFI_GUID kReferenceEspGuid = {
    0xD5716D0B, 0x88D8, 0x44B1, {0x8A, 0x1A, 0x55, 0x74, 0xEC, 0x30, 0xCB, 0x08}};
inline constexpr EFI_GUID kReferenceDataGuid = {
    0xD97756A6, 0xA035, 0x4474, {0xA9, 0x93, 0x75, 0x1D, 0x9F, 0x88, 0x5C, 0x93}};
// "Basic data" partitions.
inline constexpr EFI_GUID kBasicDataPartitionType = {
    0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};

inline constexpr char16_t kRemovableMediaBootFile[] = u"\\EFI\\BOOT\\BOOTX64.EFI";

struct ReferenceStorageOptions {
  std::string disk_loader = "osloader";  // the program at \EFI\BOOT\BOOTX64.EFI on the disk's ESP
  bool cd_drive = false;
  bool cd_inserted = true;  // with cd_drive: the drive holds the CD at power-on
  std::string cd_loader = "osloader";
  bool usb_stick = false;
  std::string usb_loader = "osloader";
  KeyScript* usb_keyboard = nullptr;  // a USB keyboard typing this script (owned by the caller)
};

// What the builder made, for tests and scenarios that look at it or change it
// (swap the CD, add files, pull the stick).
struct ReferenceStorage {
  std::shared_ptr<DiskImage> disk;
  std::shared_ptr<FileTree> esp_files;
  std::shared_ptr<Drive> cd_drive;  // null without a CD drive
  std::shared_ptr<DiskImage> cd;    // the CD made for the drive (also when not inserted)
  std::shared_ptr<FileTree> cd_files;
  std::shared_ptr<Drive> usb_stick;  // null without a stick
  std::shared_ptr<FileTree> usb_files;
};

// Every PCI function of the reference board, with its configuration space.
void AddReferenceBoardPci(BoardHardware& board);

// The storage and USB hardware on the reference functions (added when the
// board lacks them).
ReferenceStorage BuildReferenceBoardStorage(BoardHardware& board,
                                            const ReferenceStorageOptions& options = {});

}  // namespace emulator
