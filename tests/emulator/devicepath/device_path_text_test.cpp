/*
 * Converts device paths between text and packed bytes in both directions and checks that the two
 * agree. Most tests are tables: each row goes through TextToDevicePath or DevicePathToText, and
 * many results are converted back to show that no byte was lost. The parser draws a line that runs
 * through the tests: a name it does not know becomes a file-path node, while a known name with bad
 * parameters refuses the whole path. In the other direction, bytes whose node lengths do not add
 * up are refused, but a well-framed node with odd contents is still shown in numbered form.
 */
#include "emulator/devicepath/device_path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emulator {
namespace {

using Bytes = std::vector<uint8_t>;

// A node starts with type, subtype and a 16-bit length, low byte first, that includes these four
// bytes. An end node is nothing but this header.
const Bytes kEnd = {0x7F, 0xFF, 0x04, 0x00};
// Subtype 0x01 closes one instance and lets another follow, where 0xFF closes the path.
const Bytes kEndInstance = {0x7F, 0x01, 0x04, 0x00};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Used for trace messages and not for comparisons, so turning characters past 7 bits into '?'
// loses nothing that is tested.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// A file-path node holding `name` and its terminator.
Bytes FilePathNode(std::u16string_view name) {
  // Four header bytes plus two for each character and the terminator: "AB" gives 4 + 2 * 3 = 10.
  // The header keeps 16 bits of this, so a name may have at most 32764 characters.
  const size_t length = 4 + 2 * (name.size() + 1);
  Bytes node = {0x04, 0x04, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  for (char16_t c : name) node.insert(node.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  node.insert(node.end(), {0, 0});
  return node;
}

// Turns a refusal into a marker text, so a comparison fails with a readable message instead of
// dereferencing an empty optional. The defaults ask for the full form with shortcuts.
std::u16string ToText(const Bytes& path, bool displayOnly = false, bool allowShortcuts = true) {
  std::optional<std::u16string> text = DevicePathToText(path, displayOnly, allowShortcuts);
  return text ? *text : u"<refused>";
}

// Text -> path -> text for every node form. `canonical` is the text the path converts back
// to (shortcuts allowed, full form), null when it is the input itself; that text must parse
// to the same bytes again.
TEST(DevicePathText, EveryFormSurvivesTextToPathToText) {
  struct Case {
    const char16_t* text;
    const char16_t* canonical;
  };
  // Rows with a second text show what is normalised: numbers lose leading zeros and take
  // upper-case hex digits, GUIDs become upper case, and left-out parameters get defaults. Baud
  // rates print in decimal, so 0x1C200 comes back as 115200. Named forms such as
  // HardwarePath(0x7,AB) supply the type themselves and return as Path(0x1,0x7,AB).
  const Case kCases[] = {
      // Hardware
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", nullptr},
      {u"PciRoot(0x0)/Pci(0x1c,0x00)/Pci(0x0,0x0)", u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)"},
      {u"PcCard(0x2)", nullptr},
      {u"MemoryMapped(0xB,0xFED00000,0xFED003FF)", nullptr},
      {u"Ctrl(0x1)", nullptr},
      {u"BMC(0x1,0xCA2)", nullptr},
      {u"VenHw(0F0B1735-87A0-4193-B266-538C38AF48CE)", nullptr},
      {u"VenHw(0f0b1735-87a0-4193-b266-538c38af48ce,01020304)",
       u"VenHw(0F0B1735-87A0-4193-B266-538C38AF48CE,01020304)"},
      // ACPI and its shortcuts
      {u"Acpi(PNP0A03,0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0)/Acpi(PNP0303,0)",
       u"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0A05,0x0)/Acpi(PNP0303,0x0)"},
      {u"PcieRoot(0x1)", nullptr},
      {u"Floppy(0x0)", nullptr},
      {u"Keyboard(0x1)", nullptr},
      {u"Serial(0x0)", nullptr},
      {u"ParallelPort(0x0)", nullptr},
      {u"Acpi(0xFFFF,0x2)", nullptr},
      {u"AcpiEx(PNP0A08,PNP0A03,0x0,,,)", nullptr},
      {u"AcpiEx(PNP0A03,0,0x1,HIDX,CIDX,UIDX)", u"AcpiEx(PNP0A03,0x0,0x1,HIDX,CIDX,UIDX)"},
      {u"AcpiExp(PNP0A03,0x0,UID00)", nullptr},
      {u"AcpiAdr(0x80010100,0x80010200)", nullptr},
      // Messaging
      {u"Ata(Primary,Master,0x0)", nullptr},
      {u"Ata(Secondary,Slave,0x1)", nullptr},
      {u"Ata(0,1,0)", u"Ata(Primary,Slave,0x0)"},
      {u"Scsi(1,0)", u"Scsi(0x1,0x0)"},
      {u"Fibre(0x1000,0x0)", nullptr},
      {u"Sata(0x0,0xFFFF,0x0)", nullptr},
      {u"Sata(0x10,0x8000,0x0)", nullptr},
      {u"USB(0x1,0x0)", nullptr},
      {u"UsbClass(0x46D,0xC52B,0xFF,0x1,0x2)", nullptr},
      {u"UsbHID(0xFFFF,0xFFFF,1,1)", u"UsbHID(0xFFFF,0xFFFF,0x1,0x1)"},
      {u"UsbAudio(0x1,0x2,0x1,0x0)", nullptr},
      {u"UsbCDCControl(0x1,0x2,0x2,0x0)", nullptr},
      {u"UsbImage(0x1,0x2,0x1,0x1)", nullptr},
      {u"UsbPrinter(0x1,0x2,0x1,0x2)", nullptr},
      {u"UsbMassStorage(0x781,0x5567,0x6,0x50)", nullptr},
      {u"UsbHub(0x0,0x0,0x0,0x1)", nullptr},
      {u"UsbCDCData(0x1,0x2,0x0,0x0)", nullptr},
      {u"UsbSmartCard(0x1,0x2,0x0,0x0)", nullptr},
      {u"UsbVideo(0x1,0x2,0x1,0x0)", nullptr},
      {u"UsbDiagnostic(0x1,0x2,0x1,0x1)", nullptr},
      {u"UsbWireless(0x1,0x2,0x1,0x1)", nullptr},
      {u"UsbDeviceFirmwareUpdate(0x1,0x2,0x1)", nullptr},
      {u"UsbIrdaBridge(0x1,0x2,0x0)", nullptr},
      {u"UsbTestAndMeasurement(0x1,0x2,0x1)", nullptr},
      {u"UsbWwid(0x781,0x5567,0x0,\"4C530001, 2/3\")", nullptr},
      {u"Unit(0x0)", nullptr},
      {u"VenMsg(0F0B1735-87A0-4193-B266-538C38AF48CE,AABB)", nullptr},
      {u"VenPcAnsi()", nullptr},
      {u"VenVt100()", nullptr},
      {u"VenVt100Plus()", nullptr},
      {u"VenUtf8()", nullptr},
      {u"UartFlowCtrl(Hardware)", nullptr},
      {u"DebugPort()", nullptr},
      {u"Uart(115200,8,N,1)", nullptr},
      {u"Uart(9600,7,E,1.5)", nullptr},
      {u"Uart(57600,8,O,2)", nullptr},
      {u"Uart(38400,8,M,1)", nullptr},
      {u"Uart(19200,8,S,D)", nullptr},
      {u"Uart(0x1C200,8,D,1)", u"Uart(115200,8,D,1)"},
      {u"Uart(,,,)", u"Uart(0,0,D,D)"},
      {u"PciRoot(0x0)/Pci(0x19,0x0)/MAC(525400123456,0x1)", nullptr},
      {u"MAC(525400123456,0x1)/IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)",
       nullptr},
      {u"IPv4(10.0.0.1:69,UDP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)", nullptr},
      {u"IPv4(10.0.0.1)", u"IPv4(10.0.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)"},
      {u"IPv6(fe80::1,UDP,StatelessAutoConfigure,::,2001:db8::,64)",
       u"IPv6(FE80:0:0:0:0:0:0:1,UDP,StatelessAutoConfigure,0:0:0:0:0:0:0:0,2001:DB8:0:0:0:0:0:0,64)"},
      {u"Vlan(100)", nullptr},
      // Media
      {u"HD(1,MBR,0x12345678,0x800,0x100000)", nullptr},
      {u"HD(2,GPT,5962AF91-4456-419F-A7B9-1F4F892AB0F6,0x800,0x1000)", nullptr},
      {u"CDROM(0x0,0x10,0x200)", nullptr},
      {u"VenMedia(0F0B1735-87A0-4193-B266-538C38AF48CE)", nullptr},
      {u"Media(0F0B1735-87A0-4193-B266-538C38AF48CE)", nullptr},
      {u"Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(EA2EC402-2FD5-475f-922C-98EAE0376312)",
       u"Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(EA2EC402-2FD5-475F-922C-98EAE0376312)"},
      {u"Offset(0x0,0x1FF)", nullptr},
      {u"\\EFI\\BOOT\\BOOTX64.EFI", nullptr},
      {u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)/HD(1,MBR,0xA1B2C3D4,0x3F,0x1000)/"
       u"\\EFI\\BOOT\\BOOTX64.EFI",
       nullptr},
      // BBS, numbered nodes, instances
      {u"BBS(HD,\"IDE 0, master\",0x0)", nullptr},
      {u"BBS(0x80,BEV,0x1)", u"BBS(0x80,\"BEV\",0x1)"},
      {u"Path(0x3,0x19,0102)", nullptr},
      {u"Path(6,1)", u"Path(0x6,0x1)"},
      {u"HardwarePath(0x7,AB)", u"Path(0x1,0x7,AB)"},
      {u"AcpiPath(0x9,AB)", u"Path(0x2,0x9,AB)"},
      {u"Msg(0x30,)", u"Path(0x3,0x30)"},
      {u"MediaPath(0x20,CDEF)", u"Path(0x4,0x20,CDEF)"},
      {u"BbsPath(0x2,00)", u"Path(0x5,0x2,00)"},
      {u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi(),UsbHID(0xFFFF,0xFFFF,0x1,0x1)",
       nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    std::optional<Bytes> path = TextToDevicePath(c.text);
    // ASSERT ends the test here, since the path is dereferenced below.
    ASSERT_TRUE(path.has_value());
    const std::u16string expected = c.canonical ? c.canonical : c.text;
    EXPECT_EQ(ToText(*path), expected);
    // The normalised text may look different but has to lead to identical bytes, otherwise
    // printing would have changed the path.
    EXPECT_EQ(TextToDevicePath(expected), path);
  }
}

// What firmware was measured to produce for the board tables' texts.
TEST(DevicePathText, TextsGiveTheBytesFirmwareGives) {
  struct Case {
    const char16_t* text;
    // Header and data of the node alone; the check on the whole path appends the end node.
    Bytes node;
  };
  // The bytes show where text order and storage order differ. Pci(0x1F,0x2) stores the function
  // 0x02 before the device 0x1F. Numbers are stored low byte first, so 115200, which is 0x1C200,
  // begins 00 C2 01 and fills eight bytes after four reserved ones. In a GUID the first three
  // fields are reversed, EA2EC402 becoming 02 C4 2E EA, while the last eight bytes stand as
  // written. UsbHID adds the class byte 0x03 that its text leaves out.
  const Case kCases[] = {
      {u"Sata(0x0,0x0,0x0)", {0x03, 0x12, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {u"Ata(Primary,Master,0x0)", {0x03, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {u"Ata(Secondary,Slave,0x0)", {0x03, 0x01, 0x08, 0x00, 0x01, 0x01, 0x00, 0x00}},
      {u"PciRoot(0x0)", {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00}},
      {u"Pci(0x1F,0x2)", {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F}},
      {u"UsbHID(0xFFFF,0xFFFF,1,1)", {0x03, 0x0F, 0x0B, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x01, 0x01}},
      {u"FvFile(EA2EC402-2FD5-475f-922C-98EAE0376312)",
       {0x04, 0x06, 0x14, 0x00, 0x02, 0xC4, 0x2E, 0xEA, 0xD5, 0x2F,
        0x5F, 0x47, 0x92, 0x2C, 0x98, 0xEA, 0xE0, 0x37, 0x63, 0x12}},
      {u"Uart(115200,8,N,1)",
       {0x03, 0x0E, 0x13, 0x00, 0, 0, 0, 0, 0x00, 0xC2, 0x01, 0, 0, 0, 0, 0, 0x08, 0x01, 0x01}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    EXPECT_EQ(TextToDeviceNode(c.text), c.node);
    // Converting a path adds the end node and changes nothing else, so both functions have to
    // agree on the node.
    EXPECT_EQ(TextToDevicePath(c.text), Concat({c.node, kEnd}));
  }
}

// Firmware keeps text it has no node form for as a file-path node, and succeeds.
TEST(DevicePathText, UnknownTextBecomesFilePathNode) {
  // Each text lacks something a node form needs: a known name in the right case, a closing
  // parenthesis, or the end of the text right after it.
  const char16_t* const kTexts[] = {
      u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)",
      u"BootOptionProtocol(5962af91-4456-419f-a7b9-1f4f892ab0f6, 02)",  // its comma is inside ()
      u"\\EFI\\BOOT\\BOOTX64.EFI",
      u"pci(0x0,0x0)",       // names are case-sensitive
      u"Pci(0x1",            // not closed
      u"Pci(0x1,0x0)extra",  // does not end at the parenthesis
      u"(0x1)",              // no name
  };
  for (const char16_t* text : kTexts) {
    SCOPED_TRACE(Narrow(text));
    // The text is kept character for character, parentheses and spaces included.
    EXPECT_EQ(TextToDeviceNode(text), FilePathNode(text));
    EXPECT_EQ(TextToDevicePath(text), Concat({FilePathNode(text), kEnd}));
  }
  // A comma separates instances only outside parentheses. If this one did, the path would hold two
  // broken pieces with an instance end between them. The known node in front is still parsed as
  // usual.
  EXPECT_EQ(TextToDevicePath(u"PciRoot(0x0)/BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803, 02)"),
            Concat({*TextToDeviceNode(u"PciRoot(0x0)"),
                    FilePathNode(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803, 02)"), kEnd}));
}

TEST(DevicePathText, ShortcutsOnlyWhenAllowed) {
  struct Case {
    const char16_t* shortcut;
    const char16_t* full;
  };
  // Both columns describe the same node. A shortcut leaves out what its name implies:
  // UsbMassStorage(0x0,0x0,0x6,0x50) stands for class 0x8, and
  // UsbDeviceFirmwareUpdate(0x1,0x2,0x1) for class 0xFE with subclass 0x1.
  const Case kCases[] = {
      {u"PciRoot(0x0)", u"Acpi(PNP0A03,0x0)"},
      {u"PcieRoot(0x2)", u"Acpi(PNP0A08,0x2)"},
      {u"Floppy(0x0)", u"Acpi(PNP0604,0x0)"},
      {u"Keyboard(0x0)", u"Acpi(PNP0301,0x0)"},
      {u"Serial(0x1)", u"Acpi(PNP0501,0x1)"},
      {u"ParallelPort(0x0)", u"Acpi(PNP0401,0x0)"},
      {u"AcpiExp(PNP0A03,PNP0A08,UID00)", u"AcpiEx(PNP0A03,PNP0A08,0x0,,,UID00)"},
      {u"VenPcAnsi()", u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},
      {u"VenVt100()", u"VenMsg(DFA66065-B419-11D3-9A2D-0090273FC14D)"},
      {u"VenVt100Plus()", u"VenMsg(7BAEC70B-57E0-4C76-8E87-2F9E28088343)"},
      {u"VenUtf8()", u"VenMsg(AD15A0D6-8BEC-4ACF-A073-D01DE77E2D88)"},
      {u"UartFlowCtrl(XonXoff)", u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,02000000)"},
      {u"DebugPort()", u"VenMsg(EBA4E8D2-3858-41EC-A281-2647BA9660D0)"},
      {u"UsbMassStorage(0x0,0x0,0x6,0x50)", u"UsbClass(0x0,0x0,0x8,0x6,0x50)"},
      {u"UsbHID(0xFFFF,0xFFFF,0x1,0x1)", u"UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)"},
      {u"UsbDeviceFirmwareUpdate(0x1,0x2,0x1)", u"UsbClass(0x1,0x2,0xFE,0x1,0x1)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.shortcut));
    std::optional<Bytes> path = TextToDevicePath(c.shortcut);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(ToText(*path, false, true), c.shortcut);
    // The flag affects printing alone; the parser accepts either form, as the next line shows by
    // getting the same bytes from the full text.
    EXPECT_EQ(ToText(*path, false, false), c.full);
    EXPECT_EQ(TextToDevicePath(c.full), path);
  }
  // Vendor data that the named form cannot hold keeps the VenMsg form.
  std::optional<Bytes> withData = TextToDevicePath(u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D,00)");
  ASSERT_TRUE(withData.has_value());
  // The single extra byte 00 decides it: VenPcAnsi() has no place for data, so using the shortcut
  // would lose that byte.
  EXPECT_EQ(ToText(*withData), u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D,00)");
}

// Display text drops details such as the start and size of a partition, so it cannot be turned
// back into the same bytes and no row tries to. The last row has nothing to drop and stays as it
// is.
TEST(DevicePathText, DisplayOnlyGivesTheShortForms) {
  struct Case {
    const char16_t* text;
    const char16_t* display;
  };
  const Case kCases[] = {
      {u"HD(1,MBR,0x12345678,0x800,0x100000)", u"HD(1,MBR,0x12345678)"},
      {u"HD(2,GPT,5962AF91-4456-419F-A7B9-1F4F892AB0F6,0x800,0x1000)",
       u"HD(2,GPT,5962AF91-4456-419F-A7B9-1F4F892AB0F6)"},
      {u"CDROM(0x1,0x10,0x200)", u"CDROM(0x1)"},
      {u"IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)", u"IPv4(192.168.0.1)"},
      {u"IPv6(fe80::1,UDP,Static,::,::,64)", u"IPv6(FE80:0:0:0:0:0:0:1)"},
      {u"BBS(CDROM,\"Optical\",0x100)", u"BBS(CDROM,\"Optical\")"},
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", u"PciRoot(0x0)/Pci(0x1F,0x2)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Narrow(c.text));
    std::optional<Bytes> path = TextToDevicePath(c.text);
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(ToText(*path, true, true), c.display);
  }
}

TEST(DevicePathText, InstancesAreSeparatedByInstanceEndNodes) {
  // Parsed one by one, so that the expected path can be put together by hand instead of trusting
  // the function under test for the separators.
  const Bytes keyboard = *TextToDeviceNode(u"Keyboard(0x0)");
  const Bytes usbHid = *TextToDeviceNode(u"UsbHID(0xFFFF,0xFFFF,0x1,0x1)");
  const Bytes root = *TextToDeviceNode(u"PciRoot(0x0)");
  const Bytes lpc = *TextToDeviceNode(u"Pci(0x1F,0x0)");

  // The second instance starts afresh after the separator; it does not inherit the root and Pci
  // nodes of the first.
  const Bytes twoInstances = Concat({root, lpc, keyboard, kEndInstance, usbHid, kEnd});
  EXPECT_EQ(TextToDevicePath(u"PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0),UsbHID(0xFFFF,0xFFFF,0x1,0x1)"),
            twoInstances);
  EXPECT_EQ(ToText(twoInstances), u"PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0),UsbHID(0xFFFF,0xFFFF,0x1,0x1)");

  // Empty text is a valid path made of the end node alone, and that path prints as empty text
  // again.
  EXPECT_EQ(TextToDevicePath(u""), kEnd);
  EXPECT_EQ(ToText(kEnd), u"");
  // A trailing comma opens a last instance with no nodes. It must survive in both directions, or
  // the path would lose its separator.
  EXPECT_EQ(TextToDevicePath(u"Keyboard(0x0),"), Concat({keyboard, kEndInstance, kEnd}));
  EXPECT_EQ(ToText(Concat({keyboard, kEndInstance, kEnd})), u"Keyboard(0x0),");
  // An end node of type 0xFF ends the path as 0x7F does.
  EXPECT_EQ(ToText(Concat({keyboard, {0xFF, 0xFF, 0x04, 0x00}, usbHid, kEnd})), u"Keyboard(0x0)");
}

// Known node forms whose parameters do not parse give no path at all.
TEST(DevicePathText, MalformedNodeFormsAreRefused) {
  // Every row uses a known name, or the generic Path form, so falling back to a file-path node is
  // not allowed. Limits follow the width of the field: Pci takes one byte, so 0x100 = 256 is the
  // first value refused, and Sata takes 16 bits, so 0x10000 is. The last two rows put the bad node
  // behind a good one, the second time in another instance, and still get nothing back.
  const char16_t* const kTexts[] = {
      u"Pci(0x100,0x0)",         // too large for the field
      u"Pci(0xZZ,0x0)",          // not hex
      u"Pci(12a,0x0)",           // not decimal
      u"Pci(0x,0x0)",            // prefix without digits
      u"Pci(-1,0x0)",            // no sign
      u"Pci(0x1,0x0,0x0)",       // one parameter too many
      u"Ctrl(0x100000000)",      // past 32 bits
      u"Sata(0x10000,0x0,0x0)",  // past 16 bits
      u"MemoryMapped(0xB,0x1,0x10000000000000000)",
      u"Acpi(PNP0A0G,0)",           // not an EISA id
      u"Ata(Tertiary,Master,0x0)",  // unknown keyword
      u"Uart(115200,8,X,1)",        // unknown parity
      u"Uart(115200,8,N,3)",        // stop bits are keywords
      u"UartFlowCtrl(Sometimes)",
      u"VenPcAnsi(0x1)",                   // takes no parameter
      u"FvFile(EA2EC402-2FD5-475f-922C)",  // short GUID
      u"FvFile(EA2EC402X2FD5-475f-922C-98EAE0376312)",
      u"FvFile()",                                         // GUID missing
      u"VenHw(0F0B1735-87A0-4193-B266-538C38AF48CE,ABC)",  // odd hex data
      u"HD(1,XYZ,0x0,0x0,0x0)",
      u"HD(1,GPT,0x12345678,0x0,0x0)",  // GPT needs a GUID
      u"IPv4(300.1.1.1)",
      u"IPv4(1.2.3)",
      u"IPv4(1.2.3.4,TCP,Sometimes)",
      u"IPv6(1:::2)",
      u"IPv6(1:2:3:4:5:6:7:8:9)",
      u"MAC(00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF00,0x1)",  // 33 bytes
      u"BBS(HD,\"caf\u00E9\",0x0)",                                                    // not 7-bit
      u"Path(0x7F,0xFF)",  // an end node inside a path
      u"Path(0x7F,0x01)",
      u"Path(,0x1,00)",               // no type
      u"PciRoot(0x0)/Pci(0xZZ,0x0)",  // one bad node spoils the whole path
      u"Keyboard(0x0),Pci(0x1,0x0,0x0)",
  };
  for (const char16_t* text : kTexts) {
    SCOPED_TRACE(Narrow(text));
    EXPECT_EQ(TextToDevicePath(text), std::nullopt);
  }
  // Converting a single node refuses as well, instead of returning a shortened value.
  EXPECT_EQ(TextToDeviceNode(u"Pci(0x100,0x0)"), std::nullopt);
  // An empty text holds no node, although as a path it is valid.
  EXPECT_EQ(TextToDeviceNode(u""), std::nullopt);

  // A file name too long for a node's 16-bit length.
  std::u16string longName(0x8000, u'a');
  EXPECT_EQ(TextToDevicePath(longName), std::nullopt);
  // Works out to 32764 characters and a node of 65534 bytes; one character more would make 65536.
  // The pair of checks pins the limit from both sides.
  std::u16string longestName((0xFFFF - 4) / 2 - 1, u'a');
  EXPECT_EQ(TextToDevicePath(longestName), Concat({FilePathNode(longestName), kEnd}));
}

// Bytes that do not hold a whole path give no text, wherever the fault lies.
TEST(DevicePathText, MalformedPathBytesAreRefused) {
  // A correct node, placed in front of broken bytes so that the fault is met after parsing has
  // begun, and used alone as the good case at the end.
  const Bytes pci = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F};
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Each row breaks the walk from header to header in its own way. A length below 4 cannot cover
  // the node's own header, and 0 would keep the reader on the same spot for ever. A length of 0x20
  // claims 32 bytes where 10 are left. An instance end does not finish a path, so the last row
  // still lacks its final end node.
  const Case kCases[] = {
      {"no bytes", {}},
      {"less than a header", {0x7F, 0xFF, 0x04}},
      {"node without an end node after it", pci},
      {"end node cut short", Concat({pci, {0x7F, 0xFF, 0x04}})},
      {"node length 0 would never advance", Concat({pci, {0x01, 0x01, 0x00, 0x00}, kEnd})},
      {"node length below the header", Concat({{0x01, 0x01, 0x03, 0x00}, kEnd})},
      {"node runs past the bytes", Concat({{0x01, 0x01, 0x20, 0x00, 0x02, 0x1F}, kEnd})},
      {"end node claims more than is left", {0x7F, 0xFF, 0x08, 0x00, 0x00}},
      {"only an instance end", kEndInstance},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DevicePathToText(c.bytes, false, true), std::nullopt);
  }
  // The header claims 6 bytes and 5 are given.
  EXPECT_EQ(DeviceNodeToText(Bytes{0x01, 0x01, 0x06, 0x00, 0x02}, false, true), std::nullopt);
  // A length of 2 is smaller than the four header bytes it has to include.
  EXPECT_EQ(DeviceNodeToText(Bytes{0x01, 0x01, 0x02, 0x00}, false, true), std::nullopt);
  EXPECT_EQ(DeviceNodeToText(Bytes{0x01, 0x01}, false, true), std::nullopt);
  // The same bytes were refused as a path for want of an end node; a single node does not need
  // one.
  EXPECT_EQ(DeviceNodeToText(pci, false, true), u"Pci(0x1F,0x2)");
}

// A node that does not fit its type's layout, or of a type not known here, shows as Path(),
// and that text gives back the same bytes.
TEST(DevicePathText, NodesThatFitNoLayoutShowAsNumberedPath) {
  struct Case {
    const char* what;
    Bytes node;
    std::u16string text;
  };
  // The numbered form gives type, subtype and the data in hex. It is chosen when the data has the
  // wrong size, as with a Sata node of 8 bytes instead of 10, or when its own text form could not
  // carry it, as with a quote inside the quoted BBS description. The HD row has 36 + 2 = 38 zero
  // bytes and so 76 digits. The flow control row still fits the general vendor layout and
  // therefore prints as VenMsg.
  const Case kCases[] = {
      {"Pci node one byte long", {0x01, 0x01, 0x07, 0x00, 0xAA, 0xBB, 0xCC}, u"Path(0x1,0x1,AABBCC)"},
      {"Sata node without its LUN",
       {0x03, 0x12, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00},
       u"Path(0x3,0x12,01000000)"},
      {"unknown type", {0x06, 0x01, 0x05, 0x00, 0x42}, u"Path(0x6,0x1,42)"},
      {"unknown messaging subtype", {0x03, 0x7E, 0x04, 0x00}, u"Path(0x3,0x7E)"},
      {"BBS description without terminator",
       {0x05, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x00, 0x00, 0x41, 0x42},
       u"Path(0x5,0x1,020000004142)"},
      {"BBS description with a quote",
       {0x05, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x00, 0x00, 0x22, 0x00},
       u"Path(0x5,0x1,020000002200)"},
      {"file path of odd length", {0x04, 0x04, 0x07, 0x00, 0x41, 0x00, 0x42}, u"Path(0x4,0x4,410042)"},
      {"AcpiEx without its strings",
       {0x02, 0x02, 0x10, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0},
       u"Path(0x2,0x2,D041030A0000000000000000)"},
      {"AcpiAdr without a value", {0x02, 0x03, 0x04, 0x00}, u"Path(0x2,0x3)"},
      {"HD without a signature type", Concat({{0x04, 0x01, 0x2A, 0x00}, Bytes(36, 0), {0x00, 0x00}}),
       u"Path(0x4,0x1," + std::u16string(76, u'0') + u")"},
      {"UART flow control outside its three values",
       Concat(
           {{0x03, 0x0A, 0x18, 0x00},
            {0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C, 0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4},
            {0x07, 0x00, 0x00, 0x00}}),
       u"VenMsg(37499A9D-542F-4C89-A026-35DA142094E4,07000000)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Bytes path = Concat({c.node, kEnd});
    EXPECT_EQ(ToText(path), c.text);
    // Getting the same bytes back is the point of the numbered form: contents that make no sense
    // are still kept.
    EXPECT_EQ(TextToDevicePath(c.text), path);
  }
}

// The name stops at whichever comes first, its terminator or the end of the node.
TEST(DevicePathText, FilePathTextEndsAtItsTerminatorOrItsNode) {
  // "AB", terminator, then bytes after it that are not part of the name.
  const Bytes terminated = {0x04, 0x04, 0x0C, 0x00, 'A', 0, 'B', 0, 0, 0, 'C', 0};
  EXPECT_EQ(ToText(Concat({terminated, kEnd})), u"AB");
  // The length of 8 leaves two characters and no terminator. A reader that looked for a zero would
  // run on into the end node and take its bytes 7F FF for a third character.
  const Bytes unterminated = {0x04, 0x04, 0x08, 0x00, 'A', 0, 'B', 0};
  EXPECT_EQ(ToText(Concat({unterminated, kEnd})), u"AB");
}

}  // namespace
}  // namespace emulator
