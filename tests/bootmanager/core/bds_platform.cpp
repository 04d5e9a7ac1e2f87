/*
 * Builds the emulated machine that the BDS tests boot. The constructor connects variable storage,
 * runtime services, device path text protocols and one recording console, then installs a firmware
 * volume with the boot manager driver and a stub for each file of its FvFile lists. A test stores
 * its variables and memory data first, calls StartDriver, and then RunBdsEntry; RunDxeAndBds does
 * the dispatch and the entry in one go. Results are read back from the image starts, the boot log,
 * the variable store and the console text.
 */
#include "tests/bootmanager/core/bds_platform.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "bootmanager/lib/service_tables.h"
#include "bootmanager/tables/fv_file_lists.h"
#include "emulator/core/boot_log.h"
#include "emulator/core/firmware_volume.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/runtime/variable_dump.h"

extern "C" EFI_STATUS EFIAPI BootManagerDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace bds_test {
namespace {

// The console functions are plain function pointers without a context argument, so OutputString
// and ClearScreen reach their platform through this pointer. That is why only one platform may
// exist at a time.
BdsPlatform* current = nullptr;

constexpr EFI_GUID kBoardVolume = {
    0x5E1D7C43, 0x0B9A, 0x4E26, {0x8D, 0x51, 0x6A, 0x2F, 0x90, 0x1C, 0x37, 0xE8}};
// Ties the registered entry point to the file in the volume, and is the name StartDriver searches
// for among the image starts.
constexpr char kBootManagerProgram[] = "BootManagerDriver";

EFI_STATUS EFIAPI NoKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA*) noexcept { return EFI_NOT_READY; }
// Key notifications are accepted; with no key they never run.
EFI_STATUS EFIAPI AcceptKeyNotify(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA*, EFI_KEY_NOTIFY_FUNCTION,
                                  VOID** handle) noexcept {
  // Callers get the address of this static as a non-null handle. It is the same for every
  // registration.
  static int registration;
  *handle = &registration;
  return EFI_SUCCESS;
}

// Registration, StartedFvFiles and the log checks of the tests all rely on this form of the name.
std::string FvFileProgram(const EFI_GUID& file) { return "fv-file " + emulator::GuidText(file); }

// The file GUID of an FvFile text.
EFI_GUID FvFileGuid(const CHAR16* text) {
  // The text must convert, since the result is used unchecked. The GUID lies directly behind the
  // node header.
  const std::vector<UINT8> path = *emulator::TextToDevicePath(text);
  EFI_GUID guid;
  std::memcpy(&guid, path.data() + sizeof(EFI_DEVICE_PATH_PROTOCOL), sizeof(guid));
  return guid;
}

}  // namespace

BdsPlatform::BdsPlatform(UINT32 boot_mode) : BdsPlatform(boot_mode, {}) {}

BdsPlatform::BdsPlatform(UINT32 boot_mode, std::vector<emulator::FvFile> extra_files) {
  // Checked before current is assigned, so a refused second platform leaves the first one working.
  if (current != nullptr) throw std::logic_error("one BDS test platform at a time");
  current = this;

  emulator::RuntimeServicesSettings settings;
  // The clock counts units of 100 ns, so 10 units become 1000 ns.
  settings.virtual_time_ns = [this] { return platform_.Clock().Now() * 100; };
  settings.on_service_call = [this] { platform_.ServiceCall("RuntimeServices"); };
  // A reset request ends the emulated boot with its type and status, so the test gets them back as
  // a BootEnd.
  settings.reset = [](const emulator::ResetRequest& request) {
    emulator::EndBootByReset(request.type, request.status, "ResetSystem");
  };
  // The settings are complete before the runtime services are built from them, and the table
  // exists only after that, so the platform receives it last.
  runtime_.emplace(store_, settings);
  platform_.SetRuntimeServices(runtime_->Table());
  store_.SetWriteHook([](const emulator::VariableWrite& write) {
    emulator::AppendBootLog(
        "variable", "set " + emulator::NameText(write.name) + " size " + std::to_string(write.data_size));
  });

  // Paths converted from text come from the emulated pool, so boot code can free them like its
  // other pool memory and leak reports include them.
  emulator::SetDevicePathTextAllocator(emulator::AllocatePool);
  // The first install creates the handle and the second adds to it, so both text protocols share
  // one handle.
  EFI_HANDLE text_handle = nullptr;
  platform_.Handles().InstallProtocolInterface(&text_handle, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, emulator::DevicePathFromTextProtocol());
  platform_.Handles().InstallProtocolInterface(&text_handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, emulator::DevicePathToTextProtocol());

  // One console: output that records, input-ex that never has a key.
  con_out_.OutputString = OutputString;
  con_out_.ClearScreen = ClearScreen;
  con_out_.SetAttribute = SetAttribute;
  // SetAttribute writes through this pointer, so it must be set before the console is used.
  con_out_.Mode = &con_out_mode_;
  con_in_ex_.ReadKeyStrokeEx = NoKey;
  con_in_ex_.RegisterKeyNotify = AcceptKeyNotify;
  platform_.Handles().InstallProtocolInterface(&console_handle_, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, &con_out_);
  platform_.Handles().InstallProtocolInterface(&console_handle_, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, &con_in_ex_);
  EFI_SYSTEM_TABLE* st = SystemTable();
  st->ConsoleOutHandle = console_handle_;
  st->ConOut = &con_out_;
  st->ConsoleInHandle = console_handle_;
  // The header's CRC32 covers the console fields just changed, so it has to be recomputed after
  // them.
  platform_.RefreshSystemTableCrc();

  // The boot mode goes into the HOB list before any driver runs, since the boot manager takes it
  // from there.
  platform_.Hobs().SetBootMode(boot_mode);
  AddBoardVolume(std::move(extra_files));
}

BdsPlatform::~BdsPlatform() {
  // Undoes the constructor's process-wide settings: the text allocator no longer points to this
  // platform's pool, and a new platform may be created.
  emulator::SetDevicePathTextAllocator(nullptr);
  current = nullptr;
}

void BdsPlatform::AddBoardVolume(std::vector<emulator::FvFile> extra_files) {
  platform_.Images().RegisterProgram(kBootManagerProgram, BootManagerDriverEntry,
                                     emulator::ImageKind::BootServiceDriver);
  emulator::FirmwareVolumeImage volume{kBoardVolume, {}};
  volume.files.push_back(emulator::DriverFile(kBootManagerFile, kBootManagerProgram));
  // Gives every file named in the lists a program that does nothing but succeed, so a test can see
  // which drivers were started without needing real ones.
  for (const CHAR16* const* list :
       {bootmanager::FvFileListA, bootmanager::FvFileListB, bootmanager::FvFileListNetwork,
        bootmanager::FvFileListIpv4, bootmanager::FvFileListIpv6, bootmanager::FvFileListLate}) {
    for (size_t i = 0; list[i] != nullptr; ++i) {
      const EFI_GUID file = FvFileGuid(list[i]);
      fv_list_files_.push_back(file);
      const std::string program = FvFileProgram(file);
      platform_.Images().RegisterProgram(
          program, [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; },
          emulator::ImageKind::BootServiceDriver);
      // The dependency lets the file run only after a request to schedule it. The dispatch in
      // StartDriver therefore leaves it alone, and its start shows that the boot manager asked for
      // it.
      volume.files.push_back(
          emulator::DriverFile(file, program, emulator::DepexScheduleOnRequest(emulator::DepexTrue())));
    }
  }
  for (emulator::FvFile& file : extra_files) volume.files.push_back(std::move(file));
  volume_ = platform_.Dxe().AddFirmwareVolume(volume);
  if (volume_ == nullptr) throw std::logic_error("the board volume could not be installed");
}

// For tests that call boot manager functions directly: it fills in the service tables without
// running the driver's entry point.
void BdsPlatform::UseTablesWithoutDriver() {
  bootmanager::InitializeServiceTables(platform_.CoreImageHandle(), SystemTable());
}

void BdsPlatform::SetPreviousMemoryTypes(const std::vector<EFI_MEMORY_TYPE_INFORMATION>& previous) {
  platform_.Hobs().AddGuidHob(EFI_MEMORY_TYPE_INFORMATION_GUID, previous.data(),
                              previous.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
}

void BdsPlatform::SetCurrentMemoryTypes(std::vector<EFI_MEMORY_TYPE_INFORMATION> current_types) {
  // The configuration table holds only a pointer, so the entries are kept in a member that lives
  // as long as the platform.
  current_memory_ = std::move(current_types);
  platform_.InstallConfigurationTable(&EFI_MEMORY_TYPE_INFORMATION_GUID, current_memory_.data());
}

// Walks the HOB list and returns a copy of the first memory type HOB, or an empty vector if there
// is none.
std::vector<EFI_MEMORY_TYPE_INFORMATION> BdsPlatform::PreviousMemoryTypes() {
  auto* hob = static_cast<const UINT8*>(platform_.Hobs().Data());
  const UINT8* end = hob + platform_.Hobs().Size();
  while (hob + sizeof(EFI_HOB_GENERIC_HEADER) <= end) {
    const auto* header = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(hob);
    // Each step advances by HobLength, so a length shorter than the header, 0 above all, has to
    // end the walk or it might not move on.
    if (header->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || header->HobLength < sizeof(*header)) break;
    const auto* guid_hob = reinterpret_cast<const EFI_HOB_GUID_TYPE*>(hob);
    if (header->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
        guid_hob->Name == EFI_MEMORY_TYPE_INFORMATION_GUID) {
      // The entries fill what remains after the 24-byte GUID HOB header. At 8 bytes each, a
      // HobLength of 48 gives (48 - 24) / 8 = 3 entries.
      std::vector<EFI_MEMORY_TYPE_INFORMATION> types((header->HobLength - sizeof(*guid_hob)) /
                                                     sizeof(EFI_MEMORY_TYPE_INFORMATION));
      std::memcpy(types.data(), hob + sizeof(*guid_hob), types.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
      return types;
    }
    hob += header->HobLength;
  }
  return {};
}

// Installing a null table removes the entry for that GUID, so code that looks up the HOB list
// finds none.
void BdsPlatform::RemoveHobList() { platform_.InstallConfigurationTable(&EFI_HOB_LIST_GUID, nullptr); }

void BdsPlatform::SetVariable(std::u16string_view name, const EFI_GUID& guid, UINT32 attributes,
                              std::span<const UINT8> data) {
  // Writes straight to the store without a runtime service call. A failed write throws, so a
  // mistake in the setup stops the test at once.
  if (EFI_ERROR(store_.Set(name, guid, attributes, data))) throw std::runtime_error("variable not stored");
}

void BdsPlatform::SetGlobalVariable(std::u16string_view name, UINT32 attributes,
                                    std::span<const UINT8> data) {
  SetVariable(name, EFI_GLOBAL_VARIABLE_GUID, attributes, data);
}

std::optional<std::vector<UINT8>> BdsPlatform::Variable(std::u16string_view name,
                                                        const EFI_GUID& guid) const {
  // A missing variable gives nullopt, which keeps it distinct from one that exists with other
  // contents; the data is returned as a copy.
  const emulator::Variable* variable = store_.Find(name, guid);
  if (variable == nullptr) return std::nullopt;
  return variable->data;
}

std::optional<std::vector<UINT8>> BdsPlatform::GlobalVariable(std::u16string_view name) const {
  return Variable(name, EFI_GLOBAL_VARIABLE_GUID);
}

void BdsPlatform::SetSystemConfiguration(const SYSTEM_CONFIGURATION& config) {
  // The structure is stored byte for byte, so the variable has exactly the size of
  // SYSTEM_CONFIGURATION.
  SetVariable(SYSTEM_CONFIGURATION_VARIABLE_NAME, SYSTEM_CONFIGURATION_GUID, kNonVolatile,
              {reinterpret_cast<const UINT8*>(&config), sizeof(config)});
}

// Keeps the order in which the images started and leaves out images that are not in the FvFile
// lists, such as the boot manager and the extra files.
std::vector<EFI_GUID> BdsPlatform::StartedFvFiles() {
  std::vector<EFI_GUID> started;
  for (const auto& start : platform_.Images().Starts())
    for (const EFI_GUID& file : fv_list_files_)
      if (start.name == FvFileProgram(file)) started.push_back(file);
  return started;
}

// The index since skips earlier log entries, so a caller can look at one part of a boot. Lines
// keep their log order, whatever the order of kinds.
std::vector<std::string> BdsPlatform::LogOf(std::initializer_list<std::string_view> kinds, size_t since) {
  std::vector<std::string> lines;
  const auto& entries = platform_.Log().Entries();
  for (size_t i = since; i < entries.size(); ++i)
    for (std::string_view kind : kinds)
      if (entries[i].kind == kind) lines.push_back(entries[i].kind + ": " + entries[i].text);
  return lines;
}

// Returns the driver's own status, EFI_NOT_STARTED if its entry point did not return, or
// EFI_NOT_FOUND if it was not started at all. The image handle is recorded in the first two cases.
EFI_STATUS BdsPlatform::StartDriver() {
  platform_.Dxe().Dispatch();
  for (const auto& start : platform_.Images().Starts()) {
    if (start.name != kBootManagerProgram) continue;
    image_handle_ = start.image;
    return start.finished ? start.status : EFI_NOT_STARTED;
  }
  return EFI_NOT_FOUND;
}

EFI_BDS_ARCH_PROTOCOL* BdsPlatform::Bds() {
  VOID* bds = nullptr;
  platform_.Handles().LocateProtocol(&EFI_BDS_ARCH_PROTOCOL_GUID, nullptr, &bds);
  return static_cast<EFI_BDS_ARCH_PROTOCOL*>(bds);
}

emulator::BootEnd BdsPlatform::RunBdsEntry() {
  EFI_BDS_ARCH_PROTOCOL* bds = Bds();
  // The protocol comes from the driver's entry point, so StartDriver has to succeed before this
  // call.
  if (bds == nullptr) throw std::logic_error("the driver installed no BDS protocol");
  return Run([bds] { bds->Entry(bds); });
}

emulator::BootEnd BdsPlatform::RunDxeAndBds() {
  return Run([this] { platform_.Dxe().DispatchAndEnterBds(); });
}

EFI_STATUS EFIAPI BdsPlatform::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) noexcept {
  // A null string is accepted and adds nothing. Text from successive calls is joined without a
  // separator.
  for (size_t i = 0; String != nullptr && String[i] != 0; ++i) current->console_text_.push_back(String[i]);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BdsPlatform::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) noexcept {
  This->Mode->Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BdsPlatform::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) noexcept {
  // Clearing is counted and logged but leaves the collected text alone, so a test still sees what
  // was printed before it.
  ++current->clear_screen_calls_;
  emulator::AppendBootLog("console", "clear");
  return EFI_SUCCESS;
}

}  // namespace bds_test
