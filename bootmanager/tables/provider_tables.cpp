// Board tables of the boot option providers on the reference board: SATA at
// 00:1F.2 and 00:1F.5, USB hosts at 00:1D.0, 00:1A.0 and 00:14.0, PCIe root
// ports at 00:1C.x, LAN at 00:19.0. Groups left out have empty lists.
#include "tables/provider_tables.h"

namespace bootmanager {
namespace {

// USB: one group per host path; the three USB classes share the match lists.
constexpr MATCH_LIST_ENTRY kUsbMatch0[] = {
    {u"PciRoot(0x0)/Pci(0x1D,0x0)", nullptr},
    {nullptr, nullptr},
};
// A host controller on the root bus has the same path in its match list and its connect list, as
// here and in kUsbConnect1. The two differ only for groups 2 and 4, whose hosts sit behind a port.
constexpr MATCH_LIST_ENTRY kUsbMatch1[] = {
    {u"PciRoot(0x0)/Pci(0x1A,0x0)", nullptr},
    {nullptr, nullptr},
};
// One group covers all eight functions of device 0x1c. The match path stops at the root port,
// while the connect lists go one node further, to the device behind it: Pci(0x1c,0x3) here,
// Pci(0x1c,0x3)/Pci(0x0,0x0) there. A port added here needs its counterpart in kUsbConnect2 and
// kUsbHddConnect2.
constexpr MATCH_LIST_ENTRY kUsbMatch2[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)", nullptr},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kUsbMatch3[] = {
    {u"PciRoot(0x0)/Pci(0x14,0x0)", nullptr},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kUsbMatch4[] = {
    {u"PciRoot(0x0)/Pci(0x1,0x0)", nullptr},
    {nullptr, nullptr},
};
// The number beside the path is the recursion flag: 1 also connects what lies below the
// controller, 0 the controller alone. USB devices hang below their host, so the flag is 1.
constexpr CONNECT_LIST_ENTRY kUsbConnect0[] = {
    {u"PciRoot(0x0)/Pci(0x1D,0x0)", 1},
    {nullptr, 0},
};
constexpr CONNECT_LIST_ENTRY kUsbConnect1[] = {
    {u"PciRoot(0x0)/Pci(0x1A,0x0)", 1},
    {nullptr, 0},
};
// Used by the floppy and CD classes; the hard disk class has kUsbHddConnect2 in the same group.
// The rows follow the function number, 0 to 7, as in kUsbMatch2.
constexpr CONNECT_LIST_ENTRY kUsbConnect2[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)/Pci(0x0,0x0)", 1},
    {nullptr, 0},
};
constexpr CONNECT_LIST_ENTRY kUsbConnect3[] = {
    {u"PciRoot(0x0)/Pci(0x14,0x0)", 1},
    {nullptr, 0},
};
// The host is behind the port at 00:01.0, so this path has a second Pci node that kUsbMatch4
// lacks.
constexpr CONNECT_LIST_ENTRY kUsbConnect4[] = {
    {u"PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)", 1},
    {nullptr, 0},
};
// The USB hard disk also connects the further functions behind each root port.
constexpr CONNECT_LIST_ENTRY kUsbHddConnect2[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x0)/Pci(0x0,0x0)/Pci(0x0,0x1)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x0)/Pci(0x0,0x0)/Pci(0x0,0x2)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)/Pci(0x0,0x0)/Pci(0x0,0x1)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)/Pci(0x0,0x0)/Pci(0x0,0x2)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)/Pci(0x0,0x0)/Pci(0x0,0x1)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)/Pci(0x0,0x0)/Pci(0x0,0x2)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)/Pci(0x0,0x0)/Pci(0x0,0x1)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)/Pci(0x0,0x0)/Pci(0x0,0x2)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)/Pci(0x0,0x0)/Pci(0x0,0x1)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)/Pci(0x0,0x0)/Pci(0x0,0x2)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)/Pci(0x0,0x0)/Pci(0x0,0x1)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)/Pci(0x0,0x0)/Pci(0x0,0x2)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)/Pci(0x0,0x0)/Pci(0x0,0x1)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)/Pci(0x0,0x0)/Pci(0x0,0x2)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)/Pci(0x0,0x0)/Pci(0x0,0x1)", 0},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)/Pci(0x0,0x0)/Pci(0x0,0x2)", 0},
    {nullptr, 0},
};
// The hard disk form of kUsbConnect4: the same first row, then functions 1 and 2 one node deeper,
// all with the recursion flag set.
constexpr CONNECT_LIST_ENTRY kUsbHddConnect4[] = {
    {u"PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)", 1},
    {u"PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)/Pci(0x0,0x1)", 1},
    {u"PciRoot(0x0)/Pci(0x1,0x0)/Pci(0x0,0x0)/Pci(0x0,0x2)", 1},
    {nullptr, 0},
};

// PCI network.
constexpr CONNECT_LIST_ENTRY kLanConnect0[] = {
    {u"PciRoot(0x0)/Pci(0x19,0x00)", 1},
    {nullptr, 0},
};
// Names the card behind root port 0, while kLanRom1 and kLanMatch1 name the port itself. The three
// lists describe one slot, so moving group 1 to another port means changing all of them.
constexpr CONNECT_LIST_ENTRY kLanConnect1[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)/Pci(0x0,0x0)", 1},
    {nullptr, 0},
};
constexpr CONNECT_LIST_ENTRY kLanConnect2[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x1)/Pci(0x0,0x0)", 1},
    {nullptr, 0},
};
// 0x02 is the PCI base class of network controllers, and 0x01 in the ATA lists that of mass
// storage. That is how one root port can serve both providers: port 0 is in kLanRom1 and in
// kAtaRom6, each time for a different kind of card.
constexpr PCI_CLASS_ROM_ENTRY kLanRom1[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", 0x02, 0xFF},
    {nullptr, 0, 0},
};
constexpr PCI_CLASS_ROM_ENTRY kLanRom2[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", 0x02, 0xFF},
    {nullptr, 0, 0},
};
constexpr PCI_CLASS_ROM_ENTRY kLanRom3[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", 0x02, 0xFF},
    {nullptr, 0, 0},
};
constexpr PCI_CLASS_ROM_ENTRY kLanRom4[] = {
    {u"PciRoot(0x0)/Pci(0x01,0x00)", 0x02, 0xFF},
    {nullptr, 0, 0},
};
// One LAN device in two forms: split into the root bridge and a Pci node, and as a whole path with
// no second text.
constexpr MATCH_LIST_ENTRY kLanMatch0[] = {
    {u"PciRoot(0x0)", u"Pci(0x19,0x0)"},
    {u"PciRoot(0x0)/Pci(0x19,0x0)", nullptr},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kLanMatch1[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", nullptr},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kLanMatch2[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x1)", nullptr},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kLanMatch3[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", nullptr},
    {nullptr, nullptr},
};
// The same address as Pci(0x1,0x0) in the USB and ATA lists: the digits are hexadecimal numbers,
// so leading zeros change nothing.
constexpr MATCH_LIST_ENTRY kLanMatch4[] = {
    {u"PciRoot(0x0)/Pci(0x01,0x00)", nullptr},
    {nullptr, nullptr},
};

// ATA hard disk and ATAPI CD: groups 0 to 5 are SATA ports 0 to 5, in AHCI
// mode (Sata node), IDE mode (Ata node), behind a SCSI layer and behind a
// port multiplier. An AHCI driver that follows UEFI names
// a directly attached device with port multiplier port 0xFFFF, so each port
// also matches that form of its Sata node.
constexpr CONNECT_LIST_ENTRY kSataConnect0[] = {
    {u"PciRoot(0x0)/Pci(0x1F,0x2)", 0},
    {nullptr, 0},
};
// For ports 4 and 5, whose IDE-mode devices are on the second controller at 00:1F.5 while their
// Sata nodes stay under 00:1F.2. Without the second row, the Ata entries of kAtaMatch4 and
// kAtaMatch5 would name a controller that their group does not connect.
constexpr CONNECT_LIST_ENTRY kSataBothConnect0[] = {
    {u"PciRoot(0x0)/Pci(0x1F,0x2)", 0},
    {u"PciRoot(0x0)/Pci(0x1F,0x5)", 0},
    {nullptr, 0},
};
// Differs from kSataConnect0 in the recursion flag alone. Only the CD groups use it, and only as
// ConnectList; their listing keeps the flag at 0.
constexpr CONNECT_LIST_ENTRY kSataConnect1[] = {
    {u"PciRoot(0x0)/Pci(0x1F,0x2)", 1},
    {nullptr, 0},
};
constexpr CONNECT_LIST_ENTRY kSataBothConnect1[] = {
    {u"PciRoot(0x0)/Pci(0x1F,0x2)", 1},
    {u"PciRoot(0x0)/Pci(0x1F,0x5)", 1},
    {nullptr, 0},
};
// Several spellings of one port, since the path depends on the controller mode and on the driver
// that made it. The last row gives the port as a single bit, 1 << 0 = 0x1, so its 0x1 still means
// port 0; port 1 is Sata(0x1,0x0,0x0) in kAtaMatch1.
constexpr MATCH_LIST_ENTRY kAtaMatch0[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x0,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x0,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Primary,Master,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Scsi(0,0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x1,0x8000,0x0)"},
    {nullptr, nullptr},
};
// The ATAPI lists of the six ports keep the two Sata rows and the Ata row, and have neither a Scsi
// nor a 0x8000 row.
constexpr MATCH_LIST_ENTRY kAtapiMatch0[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x0,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x0,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Primary,Master,0x0)"},
    {nullptr, nullptr},
};
// In IDE mode the channel changes before the unit: port 0 is Primary Master, 1 Secondary Master, 2
// Primary Slave and 3 Secondary Slave. An odd port is therefore on the secondary channel, and
// ports 2 and 3 are the slaves.
constexpr MATCH_LIST_ENTRY kAtaMatch1[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x1,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x1,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Secondary,Master,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Scsi(1,0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x2,0x8000,0x0)"},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kAtapiMatch1[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x1,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x1,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Secondary,Master,0x0)"},
    {nullptr, nullptr},
};
// Port 2 shows the numberings apart: 0x2 in the Sata rows, 2 as the Scsi target, and the bit 1 <<
// 2 = 0x4 in the last row.
constexpr MATCH_LIST_ENTRY kAtaMatch2[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x2,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x2,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Primary,Slave,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Scsi(2,0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x4,0x8000,0x0)"},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kAtapiMatch2[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x2,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x2,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Primary,Slave,0x0)"},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kAtaMatch3[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x3,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x3,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Secondary,Slave,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Scsi(3,0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x8,0x8000,0x0)"},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kAtapiMatch3[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x3,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x3,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Ata(Secondary,Slave,0x0)"},
    {nullptr, nullptr},
};
// Only the Ata row moves to 00:1F.5, where the count starts again at Primary Master. The bit form
// is 1 << 4 = 0x10, a hexadecimal 16.
constexpr MATCH_LIST_ENTRY kAtaMatch4[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x4,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x4,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x5)", u"Ata(Primary,Master,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Scsi(4,0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x10,0x8000,0x0)"},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kAtapiMatch4[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x4,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x4,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x5)", u"Ata(Primary,Master,0x0)"},
    {nullptr, nullptr},
};
// Port 5 is the Secondary Master of the second controller. The single-bit form ends with port 4,
// so this list has four rows before its null row.
constexpr MATCH_LIST_ENTRY kAtaMatch5[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x5,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x5,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x5)", u"Ata(Secondary,Master,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Scsi(5,0)"},
    {nullptr, nullptr},
};
constexpr MATCH_LIST_ENTRY kAtapiMatch5[] = {
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x5,0x0,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x2)", u"Sata(0x5,0xFFFF,0x0)"},
    {u"PciRoot(0x0)/Pci(0x1f,0x5)", u"Ata(Secondary,Master,0x0)"},
    {nullptr, nullptr},
};
// Groups 6, 7 and 8 take root ports 0, 4 and 2, in that order. The number in a list's name is its
// group, not its port.
constexpr PCI_CLASS_ROM_ENTRY kAtaRom6[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", 0x01, 0xFF},
    {nullptr, 0, 0},
};
// Scsi(0,0) names one device behind the port, target 0 and LUN 0. Group 9 has the same port with
// no second text.
constexpr MATCH_LIST_ENTRY kAtaMatch6[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", u"Scsi(0,0)"},
    {nullptr, nullptr},
};
constexpr PCI_CLASS_ROM_ENTRY kAtaRom7[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", 0x01, 0xFF},
    {nullptr, 0, 0},
};
constexpr MATCH_LIST_ENTRY kAtaMatch7[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", u"Scsi(0,0)"},
    {nullptr, nullptr},
};
constexpr PCI_CLASS_ROM_ENTRY kAtaRom8[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", 0x01, 0xFF},
    {nullptr, 0, 0},
};
constexpr MATCH_LIST_ENTRY kAtaMatch8[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", u"Scsi(0,0)"},
    {nullptr, nullptr},
};
// Eleven ports: 00:01.0, 00:01.1, 00:06.0 and the eight functions of device 0x1c. The ports of
// groups 6 to 8 are among them.
constexpr PCI_CLASS_ROM_ENTRY kAtaRom9[] = {
    {u"PciRoot(0x0)/Pci(0x1,0x0)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1,0x1)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x6,0x0)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)", 0x01, 0xFF},
    {nullptr, 0, 0},
};
// The same eleven paths as kAtaRom9, in the same order. Keep the two in step: a port missing here
// would have its ROM installed but its disks not looked for by this group.
constexpr MATCH_LIST_ENTRY kAtaMatch9[] = {
    {u"PciRoot(0x0)/Pci(0x1,0x0)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1,0x1)", nullptr},
    {u"PciRoot(0x0)/Pci(0x6,0x0)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x1)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x3)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x5)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x6)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x7)", nullptr},
    {nullptr, nullptr},
};
// One CD group serves the three ports that the hard disk class spreads over groups 6 to 8. It
// still takes row 9, with rows 6 to 8 left empty, so that the ROM-only group has the same number
// in both classes.
constexpr PCI_CLASS_ROM_ENTRY kAtapiRom9[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", 0x01, 0xFF},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", 0x01, 0xFF},
    {nullptr, 0, 0},
};
constexpr MATCH_LIST_ENTRY kAtapiMatch9[] = {
    {u"PciRoot(0x0)/Pci(0x1c,0x0)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x2)", nullptr},
    {u"PciRoot(0x0)/Pci(0x1c,0x4)", nullptr},
    {nullptr, nullptr},
};

}  // namespace

// A row's position is its group number, so rows cannot be reordered freely. Groups 0 to 5 connect
// a controller and install no ROM; groups 6 to 9 do the reverse. Too many rows fail to compile,
// but missing ones become null rows without a warning, and a null MatchList yields nothing.
const PROVIDER_GROUP_LISTS AtaHddGroups[kAtaHddGroupCount] = {
    {kSataConnect0, kSataConnect0, nullptr, kAtaMatch0},
    {kSataConnect0, kSataConnect0, nullptr, kAtaMatch1},
    {kSataConnect0, kSataConnect0, nullptr, kAtaMatch2},
    {kSataConnect0, kSataConnect0, nullptr, kAtaMatch3},
    {kSataBothConnect0, kSataBothConnect0, nullptr, kAtaMatch4},
    {kSataBothConnect0, kSataBothConnect0, nullptr, kAtaMatch5},
    {nullptr, nullptr, kAtaRom6, kAtaMatch6},
    {nullptr, nullptr, kAtaRom7, kAtaMatch7},
    {nullptr, nullptr, kAtaRom8, kAtaMatch8},
    {nullptr, nullptr, kAtaRom9, kAtaMatch9},
};

// GetDevicePaths connects the SATA controllers recursively, GetBootOptions not.
const PROVIDER_GROUP_LISTS AtapiCdGroups[kAtapiCdGroupCount] = {
    {kSataConnect1, kSataConnect0, nullptr, kAtapiMatch0},
    {kSataConnect1, kSataConnect0, nullptr, kAtapiMatch1},
    {kSataConnect1, kSataConnect0, nullptr, kAtapiMatch2},
    {kSataConnect1, kSataConnect0, nullptr, kAtapiMatch3},
    {kSataBothConnect1, kSataBothConnect0, nullptr, kAtapiMatch4},
    {kSataBothConnect1, kSataBothConnect0, nullptr, kAtapiMatch5},
    {}, {}, {},
    {nullptr, nullptr, kAtapiRom9, kAtapiMatch9},
};

// Group 0 connects its controller without a ROM, while groups 3 and 4 install a ROM and connect
// nothing. The four empty rows fill the table up to its nine groups.
const PROVIDER_GROUP_LISTS PciLanGroups[kPciLanGroupCount] = {
    {kLanConnect0, kLanConnect0, nullptr, kLanMatch0},
    {kLanConnect1, kLanConnect1, kLanRom1, kLanMatch1},
    {kLanConnect2, kLanConnect2, kLanRom2, kLanMatch2},
    {nullptr, nullptr, kLanRom3, kLanMatch3},
    {nullptr, nullptr, kLanRom4, kLanMatch4},
    {}, {}, {}, {},
};

// Only groups 2 and 4 differ from the other two USB tables, through their longer connect lists.
// The match lists are shared, so changing one changes where all three classes look.
const PROVIDER_GROUP_LISTS UsbHddGroups[kUsbGroupCount] = {
    {kUsbConnect0, kUsbConnect0, nullptr, kUsbMatch0},
    {kUsbConnect1, kUsbConnect1, nullptr, kUsbMatch1},
    {kUsbHddConnect2, kUsbHddConnect2, nullptr, kUsbMatch2},
    {kUsbConnect3, kUsbConnect3, nullptr, kUsbMatch3},
    {kUsbHddConnect4, kUsbHddConnect4, nullptr, kUsbMatch4},
    {}, {}, {}, {}, {},
};

// Row for row the same as UsbCdGroups. They are separate objects, so one class can change without
// the other.
const PROVIDER_GROUP_LISTS UsbFddGroups[kUsbGroupCount] = {
    {kUsbConnect0, kUsbConnect0, nullptr, kUsbMatch0},
    {kUsbConnect1, kUsbConnect1, nullptr, kUsbMatch1},
    {kUsbConnect2, kUsbConnect2, nullptr, kUsbMatch2},
    {kUsbConnect3, kUsbConnect3, nullptr, kUsbMatch3},
    {kUsbConnect4, kUsbConnect4, nullptr, kUsbMatch4},
    {}, {}, {}, {}, {},
};

// Five groups are in use and five are empty, which makes the ten of kUsbGroupCount.
const PROVIDER_GROUP_LISTS UsbCdGroups[kUsbGroupCount] = {
    {kUsbConnect0, kUsbConnect0, nullptr, kUsbMatch0},
    {kUsbConnect1, kUsbConnect1, nullptr, kUsbMatch1},
    {kUsbConnect2, kUsbConnect2, nullptr, kUsbMatch2},
    {kUsbConnect3, kUsbConnect3, nullptr, kUsbMatch3},
    {kUsbConnect4, kUsbConnect4, nullptr, kUsbMatch4},
    {}, {}, {}, {}, {},
};

// The empty initializer nulls all lists in all five rows. Providers with different group counts
// share this array: five rows cover BEV and SD card with five each and ISA floppy with two. A
// larger count for one of them needs a larger array.
const PROVIDER_GROUP_LISTS EmptyProviderGroups[kBevGroupCount] = {};

// The order sets the priority. Unlike the match lists, this array has no null row, so its readers
// depend on the size of 2. Both texts lack an index, so TableTextToDevicePath gives nodes without
// an index byte.
const CHAR16* const CdRomMemberList[2] = {
    u"BootOptionProtocol(96127086-5aaa-4878-b66c-d49dd3ba6a55)",
    u"BootOptionProtocol(0a09a2ae-dedf-4e21-8b3a-5e471856a354)",
};

}  // namespace bootmanager
