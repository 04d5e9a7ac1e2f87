// The boot manager protocol as a setup program uses it: records of the boot
// options with the devices of their class, the boot order and its protected
// options, options and hotkeys written through it, and records that the
// caller frees one buffer at a time with nothing left over.
#include <gtest/gtest.h>

#include <cstring>

#include "devices/boot_manager_protocol.h"
#include "hotkeys/hotkey_table.h"
#include "lib/device_path.h"
#include "lib/pool_memory.h"
#include "protocols/boot_option_provider.h"
#include "lib/service_tables.h"
#include "options/load_option_list.h"
#include "options/variable_access.h"
#include "tables/table_device_path.h"
#include "tests/bootmanager/devices/provider_fixture.h"

namespace {

using namespace provider_test;
namespace pb = emulator::path_bytes;

// The first stick sits below the controller at device 0x1D and the second below the one at 0x14.
// The boot list reports them in groups 0 and 3.
constexpr char kStickOnEhci[] = "PciRoot(0x0)/Pci(0x1D,0x0)/USB(0x1,0x0)";
constexpr char kStickOnXhci[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x2,0x0)";
constexpr char kShell[] = "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0x0,0x0)";

// Keeps the low byte of each character, which is enough for the ASCII texts compared here. A null
// pointer gives an empty string.
std::string Narrow(const CHAR16* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// Installs the protocol on top of the provider fixture and calls it through the located interface,
// as an outside driver would. Records that the protocol returns belong to the test, which has to
// free them.
class BootManagerProtocol : public ::testing::Test, public ProviderFixture {
 protected:
  // EXPECT is used because ASSERT returns from the function it stands in, which a constructor does
  // not allow.
  BootManagerProtocol() {
    EXPECT_EQ(bootmanager::InstallBootManagerProtocol(), EFI_SUCCESS);
    EXPECT_EQ(bootmanager::gBS->LocateProtocol(&BOOT_MANAGER_PROTOCOL_GUID, nullptr, reinterpret_cast<VOID**>(&bm_)),
              EFI_SUCCESS);
    // Size lets a caller see which layout of the interface it has found.
    EXPECT_EQ(bm_->Size, sizeof(BOOT_MANAGER_PROTOCOL));
  }
  // Boot#### from a board-table text, as the first boot makes it.
  void TableOption(UINT16 number, const char16_t* text, const char16_t* description, UINT32 attributes = 1) {
    EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
    ASSERT_EQ(bootmanager::TableTextToDevicePath(text, &path), EFI_SUCCESS);
    // Two bytes that are easy to recognize, so that a test can see whether the optional data of an
    // option reaches the records made from it.
    const UINT8 data[] = {0xA5, 0x5A};
    ASSERT_EQ(bootmanager::CreateLoadOption(number, bootmanager::LOAD_OPTION_TYPE_BOOT, attributes, description, path,
                                            sizeof(data), data, nullptr),
              EFI_SUCCESS);
    // The path buffer belongs to this helper. It is freed as soon as the option exists, so the
    // option must not lean on it.
    bootmanager::ReleasePool(path);
  }
  // Writes the numbers as a packed UINT16 array, with the size given in bytes: four options take 8
  // bytes.
  void Order(const std::vector<UINT16>& numbers, const char16_t* name = u"BootOrder") {
    ASSERT_EQ(bootmanager::WriteGlobalVariable(name, 7, numbers.size() * 2, numbers.data()), EFI_SUCCESS);
  }
  // A variable that cannot be read gives an empty order, so a test cannot tell a missing BootOrder
  // from an empty one here.
  std::vector<UINT16> ReadOrder() {
    UINTN size = 0;
    VOID* data = nullptr;
    if (EFI_ERROR(bootmanager::ReadGlobalVariable(u"BootOrder", nullptr, &size, &data))) return {};
    std::vector<UINT16> numbers(size / 2);
    std::memcpy(numbers.data(), data, size);
    bootmanager::ReleasePool(data);
    return numbers;
  }
  // Frees a record chain the way a caller does: every buffer with FreePool.
  static void FreeRecords(BOOT_MANAGER_OPTION_RECORD* record) {
    while (record != nullptr) {
      // Next has to be read before the record is freed, since the pointer lives inside the record.
      BOOT_MANAGER_OPTION_RECORD* next = record->Next;
      // Children are a chain of the same record type, so the same walk frees them. A null chain
      // ends the recursion at once.
      FreeRecords(record->Children);
      // Description, path and optional data are separate pool buffers, and one that a record does
      // not have is null and skipped. EFI_SUCCESS from each FreePool shows that the pointer was
      // the start of its own allocation.
      for (VOID* buffer : {static_cast<VOID*>(record->Description), static_cast<VOID*>(record->DevicePath),
                           record->OptionalData})
        if (buffer != nullptr) EXPECT_EQ(bootmanager::gBS->FreePool(buffer), EFI_SUCCESS);
      EXPECT_EQ(bootmanager::gBS->FreePool(record), EFI_SUCCESS);
      record = next;
    }
  }
  // Converts a copy of the path to text so that it can be compared with the constants above. The
  // record itself is left as it was.
  static std::string Text(const BOOT_MANAGER_OPTION_RECORD* record) {
    auto text = emulator::DevicePathToText(pb::Copy(record->DevicePath), false, true);
    return std::string(text->begin(), text->end());
  }
  BOOT_MANAGER_PROTOCOL* bm_ = nullptr;
};

// Covers three kinds of option in one list: a class with two devices, a concrete path, and a class
// that finds nothing.
TEST_F(BootManagerProtocol, TheBootListGivesAClassOptionTheDevicesItStandsFor) {
  devices.UsbHostController("PciRoot(0x0)/Pci(0x1D,0x0)", 2);
  devices.UsbHostController("PciRoot(0x0)/Pci(0x14,0x0)", 3);
  devices.UsbStick(kStickOnEhci, UsbKind::HardDisk, u"Cruzer");
  devices.UsbStick(kStickOnXhci, UsbKind::HardDisk, u"Ultra");
  TableOption(3, u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", u"USB HDD:");
  TableOption(1, u"BootOptionProtocol(0a09a2ae-dedf-4e21-8b3a-5e471856a354)", u"ATAPI CD:");
  // A full device path in place of a class node, so there is nothing to expand.
  AddOption(2, kShell);
  Order({3, 9, 2, 1});  // Boot0009 does not exist
  // Both start at a value other than zero, so the checks below prove that the call wrote them.
  UINTN reserved1 = 7;
  UINTN reserved2 = 7;
  BOOT_MANAGER_OPTION_RECORD* list = nullptr;
  ASSERT_EQ(bm_->GetBootList(nullptr, &reserved1, &reserved2, &list), EFI_SUCCESS);
  EXPECT_EQ(reserved1, 0u);
  EXPECT_EQ(reserved2, 0u);
  std::vector<UINT16> numbers;
  for (auto* record = list; record != nullptr; record = record->Next) numbers.push_back(record->OptionNumber);
  EXPECT_EQ(numbers, (std::vector<UINT16>{3, 2, 1})) << "the missing option is skipped";
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(Narrow(list->Description), "USB HDD:");
  // The class option itself belongs to no single device group and carries this marker, while its
  // children carry the group that found them.
  EXPECT_EQ(list->GroupIndex, BOOT_MANAGER_OPTION_GROUP);
  struct Child {
    std::string path;
    UINT8 group;
    std::string description;
  };
  // The children come in group order: the stick in group 0 first, then the one in group 3.
  const Child expected[] = {{kStickOnEhci, 0, "Vyl Cruzer"}, {kStickOnXhci, 3, "Vyl Ultra"}};
  const BOOT_MANAGER_OPTION_RECORD* child = list->Children;
  for (const Child& c : expected) {
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Text(child), c.path);
    EXPECT_EQ(child->GroupIndex, c.group);
    EXPECT_EQ(Narrow(child->Description), c.description);
    // The size is in bytes and counts the terminator: "Vyl Cruzer" has 10 characters, so (10 + 1)
    // * 2 = 22.
    EXPECT_EQ(child->DescriptionSize, (c.description.size() + 1) * 2);
    // A child takes the number and the optional data of its class option, and only the path, group
    // and description are its own.
    EXPECT_EQ(child->OptionNumber, 3);
    EXPECT_EQ(child->PathCount, 1u);
    ASSERT_EQ(child->OptionalDataSize, 2u);
    EXPECT_EQ(static_cast<const UINT8*>(child->OptionalData)[0], 0xA5);
    child = child->Next;
  }
  // The chain has to end after the two expected sticks, so a third child would fail here.
  EXPECT_EQ(child, nullptr);
  EXPECT_EQ(list->Next->Children, nullptr) << "a concrete path has no children";
  EXPECT_EQ(list->Next->Next->Children, nullptr) << "a class that finds nothing gives no children";
  FreeRecords(list);
}

// Runs SetBootOrder through refusals and successes, and checks after each call what BootOrder
// holds.
TEST_F(BootManagerProtocol, TheBootOrderKeepsItsProtectedOptionsAndItsSize) {
  AddOption(1, kShell);
  AddOption(4, kShell);
  Order({1, 4});
  // Builds a caller's record chain. The vector gets its full size before any Next pointer is
  // taken, and returning it keeps its heap buffer, so the links stay valid in the caller. No
  // numbers give an empty vector.
  auto records = [](const std::vector<UINT16>& numbers) {
    std::vector<BOOT_MANAGER_OPTION_RECORD> list(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
      list[i] = {};
      list[i].OptionNumber = numbers[i];
      list[i].Next = i + 1 < numbers.size() ? &list[i + 1] : nullptr;
    }
    return list;
  };
  // One call of SetBootOrder with the protected options that are in force and the status it has to
  // return. A null name has to act on BootOrder.
  struct Case {
    const char* what;
    const char16_t* name;
    std::vector<UINT16> protectedNumbers;  // empty: no "ProtectedBootOptions"
    std::vector<UINT16> numbers;
    EFI_STATUS status;
  };
  // The rows run on the same platform, so each starts from the order the last success left: the
  // final row replaces the 32 entries written by the row before it. The two rows with 33 and 32
  // records mark both sides of the size limit.
  const Case cases[] = {
      {"another order variable", u"DriverOrder", {4}, {4, 1}, EFI_NOT_FOUND},
      {"no ProtectedBootOptions", nullptr, {}, {4, 1}, EFI_NOT_FOUND},
      {"the protected shell left out", u"BootOrder", {4}, {1}, EFI_ACCESS_DENIED},
      {"an empty list while options are protected", nullptr, {4}, {}, EFI_ACCESS_DENIED},
      {"33 records", nullptr, {4}, std::vector<UINT16>(33, 4), EFI_OUT_OF_RESOURCES},
      {"32 records with the protected one", nullptr, {4}, std::vector<UINT16>(32, 4), EFI_SUCCESS},
      {"a new order", nullptr, {4}, {4, 1}, EFI_SUCCESS},
  };
  for (const Case& c : cases) {
    // Read again for each row, because a successful row changes the order that the next one must
    // preserve.
    const std::vector<UINT16> before = ReadOrder();
    // A size of zero with no data removes the variable. That is how the second row does without
    // the one that the first row wrote.
    bootmanager::WriteGlobalVariable(u"ProtectedBootOptions", 7, c.protectedNumbers.size() * 2,
                                     c.protectedNumbers.empty() ? nullptr : c.protectedNumbers.data());
    auto list = records(c.numbers);
    // data() of an empty vector need not be null, so the empty list is passed as null explicitly.
    EXPECT_EQ(bm_->SetBootOrder(const_cast<CHAR16*>(c.name), list.empty() ? nullptr : list.data()), c.status)
        << c.what;
    // A refused call must leave the old order whole, and a successful one must store the numbers
    // exactly as given, repeated ones included.
    EXPECT_EQ(ReadOrder(), c.status == EFI_SUCCESS ? c.numbers : before) << c.what;
  }
}

// Follows one option through SetLoadOption from creation to a refused update, then deletes another
// one.
TEST_F(BootManagerProtocol, OptionsAreCreatedUnderANewNumberAndDeletedByAnEmptyRecord) {
  AddOption(1, kShell);
  AddOption(4, kShell);
  pb::Bytes path = boot_test::PathOf(kShell);
  char16_t description[] = u"Added";
  BOOT_MANAGER_OPTION_RECORD record{};
  // Asks the protocol to pick the number, which it writes back into this record.
  record.OptionNumber = BOOT_MANAGER_NEW_NUMBER;
  record.Attributes = 1;
  record.Description = reinterpret_cast<CHAR16*>(description);
  // sizeof of the array counts the terminator: (5 + 1) * 2 = 12 bytes.
  record.DescriptionSize = sizeof(description);
  record.DevicePath = pb::View(path);
  record.DevicePathSize = static_cast<UINT16>(path.size());
  record.PathCount = 1;
  ASSERT_EQ(bm_->SetLoadOption(&record), EFI_SUCCESS);
  // The numbers in use are 1 and 4, so the result is 5. The gaps at 2 and 3 are not filled.
  EXPECT_EQ(record.OptionNumber, 5) << "one above the highest number in use";
  BOOT_MANAGER_OPTION_RECORD* copy = nullptr;
  ASSERT_EQ(bm_->GetLoadOption(5, &copy), EFI_SUCCESS);
  EXPECT_EQ(Narrow(copy->Description), "Added");
  EXPECT_EQ(Text(copy), kShell);
  FreeRecords(copy);
  // With null outputs the read only tells whether the variable exists, which shows that the option
  // was stored and not just kept in memory.
  EXPECT_EQ(bootmanager::ReadGlobalVariable(u"Boot0005", nullptr, nullptr, nullptr), EFI_SUCCESS);

  // A path whose stated size is shorter than the path itself is refused.
  record.DevicePathSize = 6;
  // 6 bytes end inside the first node, since PciRoot is an ACPI node of 12 bytes.
  EXPECT_EQ(bm_->SetLoadOption(&record), EFI_INVALID_PARAMETER);

  // Everything except the number stays zero. A record without a path and a description asks for
  // deletion.
  BOOT_MANAGER_OPTION_RECORD remove{};
  remove.OptionNumber = 4;
  ASSERT_EQ(bm_->SetLoadOption(&remove), EFI_SUCCESS);
  EXPECT_EQ(bm_->GetLoadOption(4, &copy), EFI_NOT_FOUND);
  // The variable has to go as well, not only the entry in the option list.
  EXPECT_EQ(bootmanager::ReadGlobalVariable(u"Boot0004", nullptr, nullptr, nullptr), EFI_NOT_FOUND);

  BOOT_MANAGER_OPTION_RECORD* all = nullptr;
  ASSERT_EQ(bm_->GetAllLoadOptions(&all), EFI_SUCCESS);
  std::vector<UINT16> numbers;
  for (auto* r = all; r != nullptr; r = r->Next) numbers.push_back(r->OptionNumber);
  // Option 4 is gone and option 5 is there. The refused update added nothing.
  EXPECT_EQ(numbers, (std::vector<UINT16>{1, 5}));
  FreeRecords(all);
}

// The table row is found by the device path of the option, so the default comes back even after
// the option was renamed.
TEST_F(BootManagerProtocol, TheDefaultRecordComesFromTheTableRowTheOptionWasMadeFrom) {
  // Description, attributes and optional data all differ from the row, so a record copied from the
  // option itself would fail the checks below.
  TableOption(6, u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", u"Renamed", 0);
  AddOption(2, kShell);
  BOOT_MANAGER_OPTION_RECORD* record = nullptr;
  ASSERT_EQ(bm_->GetDefaultLoadOption(6, &record), EFI_SUCCESS);
  EXPECT_EQ(record->OptionNumber, 6);
  EXPECT_EQ(Narrow(record->Description), "USB HDD:");
  // 8 characters and the terminator make 18 bytes.
  EXPECT_EQ(record->DescriptionSize, sizeof(u"USB HDD:"));
  EXPECT_EQ(record->Attributes, 1u);
  EXPECT_EQ(record->PathCount, 1u);
  EXPECT_EQ(record->OptionalDataSize, 0u);
  // The board text is converted afresh, so that the record's path is compared with the node the
  // row stands for and not with the stored option.
  EFI_DEVICE_PATH_PROTOCOL* node = nullptr;
  ASSERT_EQ(bootmanager::TableTextToDevicePath(u"BootOptionProtocol(aa21e833-33af-47bc-89bd-419f88c50803)", &node),
            EFI_SUCCESS);
  EXPECT_TRUE(bootmanager::DevicePathsEqual(record->DevicePath, node));
  bootmanager::ReleasePool(node);
  FreeRecords(record);
  EXPECT_EQ(bm_->GetDefaultLoadOption(2, &record), EFI_NOT_FOUND) << "no row has that path";
  EXPECT_EQ(bm_->GetDefaultLoadOption(8, &record), EFI_NOT_FOUND) << "no such option";
}

TEST_F(BootManagerProtocol, TheOnlyOrderVariableIsBootOrder) {
  CHAR16** names = nullptr;
  UINTN count = 0;
  // The array and each name in it are separate buffers that the caller frees.
  ASSERT_EQ(bm_->GetBootOrderVariableNames(&names, &count), EFI_SUCCESS);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Narrow(names[0]), "BootOrder");
  // The name goes first, because its pointer is stored in the array.
  bootmanager::gBS->FreePool(names[0]);
  bootmanager::gBS->FreePool(names);
  EXPECT_EQ(bm_->GetBootOrderVariableNames(nullptr, &count), EFI_INVALID_PARAMETER);
}

// Adds a hotkey, reads it back and deletes it, checking which parts of the returned record are
// copies and which point into the live hotkey list.
TEST_F(BootManagerProtocol, HotkeyRecordsCarryCopiesAndTheLiveMatchState) {
  AddOption(1, kShell);
  // The keys have to follow EFI_KEY_OPTION directly, as in a Key#### variable, so the struct is
  // packed. The key count sits in the top two bits of KeyData, so 1 << 30 means one key. The 1 at
  // the end of the option is the boot option it starts.
  struct {
    EFI_KEY_OPTION option;
    UINT16 key[2];
  } __attribute__((packed)) key = {{1u << 30, 0, 1}, {0x0F, 0}};  // one key: F5
  char16_t prompt[] = u"F5 = Shell";
  bootmanager::HOTKEY_DISPLAY_RECORD display{};
  display.Prompt = reinterpret_cast<CHAR16*>(prompt);
  BOOT_MANAGER_HOTKEY_RECORD set{};
  set.HotkeyNumber = BOOT_MANAGER_NEW_NUMBER;
  set.KeyOption = &key.option;
  set.DisplayRecord = &display;
  ASSERT_EQ(bm_->SetHotkey(&set), EFI_SUCCESS);
  // SetHotkey replaces the placeholder in the caller's record with the number it chose. The calls
  // below need that number.
  const UINT16 number = set.HotkeyNumber;
  EXPECT_NE(number, BOOT_MANAGER_NEW_NUMBER);

  BOOT_MANAGER_HOTKEY_RECORD* list = nullptr;
  ASSERT_EQ(bm_->GetAllHotkeys(&list), EFI_SUCCESS);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Next, nullptr);
  EXPECT_EQ(list->HotkeyNumber, number);
  // The hotkey still points at Boot0001, as set in the key option above.
  EXPECT_EQ(list->KeyOption->BootOption, 1);
  auto* copy = static_cast<bootmanager::HOTKEY_DISPLAY_RECORD*>(list->DisplayRecord);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Narrow(copy->Prompt), "F5 = Shell");
  // Equal text at another address shows that the prompt was copied along with the display record,
  // so the caller can free it without touching the buffer it passed in.
  EXPECT_NE(copy->Prompt, display.Prompt);
  bootmanager::HOTKEY_NODE* node = bootmanager::HotkeyListHead();
  ASSERT_NE(node, nullptr);
  // MatchState is the one pointer that leads into the live node. The record does not own it.
  EXPECT_EQ(list->MatchState, &node->MatchState);
  node->MatchState = bootmanager::kHotkeyTaken;
  EXPECT_EQ(*list->MatchState, bootmanager::kHotkeyTaken) << "the state is read live";
  // The prompt is freed before the display record that points to it, and both before the list
  // record. MatchState is left out, since it lies inside the hotkey node.
  bootmanager::gBS->FreePool(copy->Prompt);
  bootmanager::gBS->FreePool(copy);
  bootmanager::gBS->FreePool(list->KeyOption);
  bootmanager::gBS->FreePool(list);

  BOOT_MANAGER_HOTKEY_RECORD* one = nullptr;
  // Only one hotkey exists, so the next number up must not be found.
  EXPECT_EQ(bm_->GetHotkey(static_cast<UINT16>(number + 1), &one), EFI_NOT_FOUND);
  // A record with just a number and no key option deletes that hotkey, in the same way as an empty
  // load option record.
  BOOT_MANAGER_HOTKEY_RECORD remove{};
  remove.HotkeyNumber = number;
  ASSERT_EQ(bm_->SetHotkey(&remove), EFI_SUCCESS);
  EXPECT_EQ(bm_->GetHotkey(number, &one), EFI_NOT_FOUND);
  EXPECT_EQ(bootmanager::HotkeyListHead(), nullptr);
}

// A provider of another driver whose entries do not all add up.
constexpr EFI_GUID kForeignProvider = {0x7D1C5E3A, 0x2B4F, 0x4C6D, {0x8E, 0x9F, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}};
// The provider callback gets no test context, so the path reaches it through this variable. The
// test has to fill it before the boot list is read.
std::vector<UINT8> gForeignPath;

// Allocates the entry, its path and its text as separate pool buffers. The path is copied whole
// while pathSize is stored as given, so an entry can state a size that does not fit its path.
BOOT_OPTION_PROVIDER_ENTRY* ForeignEntry(UINT16 pathSize, const std::u16string& text, bool terminated) {
  auto* entry = static_cast<BOOT_OPTION_PROVIDER_ENTRY*>(bootmanager::AllocateZeroBootPool(sizeof(BOOT_OPTION_PROVIDER_ENTRY)));
  entry->DevicePath = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(bootmanager::AllocateCopyBootPool(gForeignPath.size(), gForeignPath.data()));
  entry->DevicePathSize = pathSize;
  entry->InstanceCount = 1;
  entry->Attributes = LOAD_OPTION_ACTIVE;
  std::u16string chars = text;
  if (!terminated) chars.append(600, u'x');  // no terminator within the bound
  // The copy takes one more character, so a terminator does follow, after 7 + 600 = 607 characters
  // for "Endless". It lies past the bound but still inside the buffer.
  entry->Description = static_cast<CHAR16*>(bootmanager::AllocateCopyBootPool((chars.size() + 1) * 2, chars.c_str()));
  return entry;
}

// Lists three entries: a correct one, one whose stated size is 4 bytes short and so leaves out the
// end node, and one whose text runs past the bound.
EFI_STATUS EFIAPI ForeignGetBootOptions(BOOT_OPTION_PROVIDER_PROTOCOL*, UINT8*, UINTN, BOOT_OPTION_PROVIDER_ENTRY** list) {
  const UINT16 size = static_cast<UINT16>(gForeignPath.size());
  *list = ForeignEntry(size, u"Good", true);
  (*list)->Next = ForeignEntry(static_cast<UINT16>(size - 4), u"Short path", true);
  (*list)->Next->Next = ForeignEntry(size, u"Endless", false);
  return EFI_SUCCESS;
}

TEST_F(BootManagerProtocol, ForeignProviderEntriesAreTakenOnlyWithinTheirSizes) {
  gForeignPath = boot_test::PathOf(kShell);
  // The listing is the only function given, so the children can come from nowhere else.
  BOOT_OPTION_PROVIDER_PROTOCOL foreign = {sizeof(BOOT_OPTION_PROVIDER_PROTOCOL), nullptr, ForeignGetBootOptions};
  platform.InstallProtocol(kForeignProvider, &foreign);
  // The GUID in the node ties the option to the provider installed under the same GUID. No index
  // bytes follow it.
  std::vector<UINT8> node = NodeBytes(kForeignProvider, {});
  ASSERT_EQ(bootmanager::CreateLoadOption(5, bootmanager::LOAD_OPTION_TYPE_BOOT, 1, u"Foreign",
                                          reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(node.data()), 0, nullptr, nullptr),
            EFI_SUCCESS);
  Order({5});
  UINTN reserved1 = 0;
  UINTN reserved2 = 0;
  BOOT_MANAGER_OPTION_RECORD* list = nullptr;
  ASSERT_EQ(bm_->GetBootList(nullptr, &reserved1, &reserved2, &list), EFI_SUCCESS);
  ASSERT_NE(list, nullptr);
  std::vector<std::string> children;
  for (auto* child = list->Children; child != nullptr; child = child->Next)
    children.push_back(Narrow(child->Description) + "|" + std::to_string(child->DescriptionSize));
  // "Good" takes (4 + 1) * 2 = 10 bytes. The entry with the endless text stays as a child, but
  // with no description and a size of 0.
  EXPECT_EQ(children, (std::vector<std::string>{"Good|10", "|0"}))
      << "the entry whose path runs past its size is left out; an endless text is dropped";
  FreeRecords(list);
}

}  // namespace
