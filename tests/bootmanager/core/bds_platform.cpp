#include "tests/bootmanager/core/bds_platform.h"

#include <cstring>
#include <stdexcept>

#include "emulator/core/boot_log.h"
#include "emulator/core/crc32.h"
#include "emulator/core/guid.h"
#include "emulator/devicepath/device_path_text.h"
#include "emulator/runtime/variable_dump.h"

namespace bds_test {
namespace {

BdsPlatform* current = nullptr;

// The firmware volume protocol of current firmware marks the volume's handle.
constexpr EFI_GUID kFirmwareVolume2ProtocolGuid = {
    0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

EFI_STATUS EFIAPI NoKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*, EFI_KEY_DATA*) noexcept { return EFI_NOT_READY; }

void Append(std::vector<UINT64>* hobs, const void* bytes, size_t size) {
  const size_t at = hobs->size() * sizeof(UINT64);
  hobs->resize((at + size + 7) / 8);
  std::memcpy(reinterpret_cast<UINT8*>(hobs->data()) + at, bytes, size);
}

}  // namespace

BdsPlatform::BdsPlatform(UINT32 boot_mode) : boot_mode_(boot_mode) {
  if (current != nullptr) throw std::logic_error("one BDS test platform at a time");
  current = this;

  emulator::RuntimeServicesSettings settings;
  settings.virtual_time_ns = [this] { return platform_.Clock().Now() * 100; };
  settings.on_service_call = [this] { platform_.ServiceCall("RuntimeServices"); };
  settings.reset = [](const emulator::ResetRequest& request) {
    emulator::EndBootByReset(request.type, request.status, "ResetSystem");
  };
  runtime_.emplace(store_, settings);
  platform_.SetRuntimeServices(runtime_->Table());
  store_.SetWriteHook([](const emulator::VariableWrite& write) {
    emulator::AppendBootLog("variable", "set " + emulator::NameText(write.name) + " size " +
                                            std::to_string(write.data_size));
  });

  emulator::SetDevicePathTextAllocator(emulator::AllocatePool);
  EFI_HANDLE text_handle = nullptr;
  platform_.Handles().InstallProtocolInterface(&text_handle, &EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, emulator::DevicePathFromTextProtocol());
  platform_.Handles().InstallProtocolInterface(&text_handle, &EFI_DEVICE_PATH_TO_TEXT_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, emulator::DevicePathToTextProtocol());

  // The firmware volume the driver comes from, and the driver's image on it.
  static UINT8 fv_marker = 0;
  platform_.Handles().InstallProtocolInterface(&fv_handle_, &kFirmwareVolume2ProtocolGuid, EFI_NATIVE_INTERFACE,
                                               &fv_marker);
  loaded_image_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded_image_.ParentHandle = platform_.CoreImageHandle();
  loaded_image_.SystemTable = SystemTable();
  loaded_image_.DeviceHandle = fv_handle_;
  loaded_image_.ImageCodeType = EfiBootServicesCode;
  loaded_image_.ImageDataType = EfiBootServicesData;
  platform_.Handles().InstallProtocolInterface(&image_handle_, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, &loaded_image_);

  // One console: output that records, input-ex that never has a key.
  con_out_.OutputString = OutputString;
  con_out_.ClearScreen = ClearScreen;
  con_out_.Mode = &con_out_mode_;
  con_in_ex_.ReadKeyStrokeEx = NoKey;
  platform_.Handles().InstallProtocolInterface(&console_handle_, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, &con_out_);
  platform_.Handles().InstallProtocolInterface(&console_handle_, &EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, &con_in_ex_);
  EFI_SYSTEM_TABLE* st = SystemTable();
  st->ConsoleOutHandle = console_handle_;
  st->ConOut = &con_out_;
  st->ConsoleInHandle = console_handle_;
  platform_.RefreshSystemTableCrc();

  DXE_SERVICES* dxe = platform_.DxeServices();
  dxe->Schedule = Schedule;
  dxe->Dispatch = Dispatch;
  emulator::UpdateTableHeaderCrc(&dxe->Hdr);

  PublishHobList();
}

BdsPlatform::~BdsPlatform() {
  emulator::SetDevicePathTextAllocator(nullptr);
  current = nullptr;
}

void BdsPlatform::SetBootMode(UINT32 boot_mode) {
  boot_mode_ = boot_mode;
  PublishHobList();
}

void BdsPlatform::SetPreviousMemoryTypes(std::vector<EFI_MEMORY_TYPE_INFORMATION> previous) {
  previous_memory_ = std::move(previous);
  PublishHobList();
}

void BdsPlatform::SetCurrentMemoryTypes(std::vector<EFI_MEMORY_TYPE_INFORMATION> current_types) {
  current_memory_ = std::move(current_types);
  platform_.InstallConfigurationTable(&EFI_MEMORY_TYPE_INFORMATION_GUID, current_memory_.data());
}

std::vector<EFI_MEMORY_TYPE_INFORMATION> BdsPlatform::PreviousMemoryTypes() const {
  if (!previous_memory_) return {};
  std::vector<EFI_MEMORY_TYPE_INFORMATION> types(previous_memory_->size());
  std::memcpy(types.data(), reinterpret_cast<const UINT8*>(hob_list_.data()) + previous_memory_offset_,
              types.size() * sizeof(EFI_MEMORY_TYPE_INFORMATION));
  return types;
}

void BdsPlatform::RemoveHobList() {
  hob_list_present_ = false;
  platform_.InstallConfigurationTable(&EFI_HOB_LIST_GUID, nullptr);
}

void BdsPlatform::PublishHobList() {
  hob_list_.clear();
  EFI_HOB_HANDOFF_INFO_TABLE handoff{};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof(handoff), 0};
  handoff.Version = 9;
  handoff.BootMode = boot_mode_;
  Append(&hob_list_, &handoff, sizeof(handoff));
  if (previous_memory_) {
    const size_t data_size = previous_memory_->size() * sizeof(EFI_MEMORY_TYPE_INFORMATION);
    EFI_HOB_GUID_TYPE guid_hob{};
    guid_hob.Header = {EFI_HOB_TYPE_GUID_EXTENSION, static_cast<UINT16>(sizeof(guid_hob) + ((data_size + 7) & ~7u)), 0};
    guid_hob.Name = EFI_MEMORY_TYPE_INFORMATION_GUID;
    Append(&hob_list_, &guid_hob, sizeof(guid_hob));
    previous_memory_offset_ = hob_list_.size() * sizeof(UINT64);
    Append(&hob_list_, previous_memory_->data(), data_size);
  }
  const EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
  Append(&hob_list_, &end, sizeof(end));
  if (hob_list_present_) platform_.InstallConfigurationTable(&EFI_HOB_LIST_GUID, hob_list_.data());
}

void BdsPlatform::SetVariable(std::u16string_view name, const EFI_GUID& guid, UINT32 attributes,
                              std::span<const UINT8> data) {
  if (EFI_ERROR(store_.Set(name, guid, attributes, data))) throw std::runtime_error("variable not stored");
}

void BdsPlatform::SetGlobalVariable(std::u16string_view name, UINT32 attributes, std::span<const UINT8> data) {
  SetVariable(name, EFI_GLOBAL_VARIABLE_GUID, attributes, data);
}

std::optional<std::vector<UINT8>> BdsPlatform::Variable(std::u16string_view name, const EFI_GUID& guid) const {
  const emulator::Variable* variable = store_.Find(name, guid);
  if (variable == nullptr) return std::nullopt;
  return variable->data;
}

std::optional<std::vector<UINT8>> BdsPlatform::GlobalVariable(std::u16string_view name) const {
  return Variable(name, EFI_GLOBAL_VARIABLE_GUID);
}

void BdsPlatform::SetSystemConfiguration(const SYSTEM_CONFIGURATION& config) {
  SetVariable(SYSTEM_CONFIGURATION_VARIABLE_NAME, SYSTEM_CONFIGURATION_GUID, kNonVolatile,
              {reinterpret_cast<const UINT8*>(&config), sizeof(config)});
}

std::vector<std::string> BdsPlatform::LogOf(std::initializer_list<std::string_view> kinds, size_t since) {
  std::vector<std::string> lines;
  const auto& entries = platform_.Log().Entries();
  for (size_t i = since; i < entries.size(); ++i)
    for (std::string_view kind : kinds)
      if (entries[i].kind == kind) lines.push_back(entries[i].kind + ": " + entries[i].text);
  return lines;
}

EFI_STATUS BdsPlatform::StartDriver() { return BootManagerDriverEntry(image_handle_, SystemTable()); }

EFI_BDS_ARCH_PROTOCOL* BdsPlatform::Bds() {
  return static_cast<EFI_BDS_ARCH_PROTOCOL*>(platform_.Handles().Interface(image_handle_, EFI_BDS_ARCH_PROTOCOL_GUID));
}

emulator::BootEnd BdsPlatform::RunBdsEntry() {
  EFI_BDS_ARCH_PROTOCOL* bds = Bds();
  if (bds == nullptr) throw std::logic_error("the driver installed no BDS protocol");
  return Run([bds] { bds->Entry(bds); });
}

emulator::BootEnd BdsPlatform::Run(const std::function<void()>& boot) { return emulator::RunBoot(boot); }

EFI_STATUS EFIAPI BdsPlatform::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) noexcept {
  for (size_t i = 0; String != nullptr && String[i] != 0; ++i) current->console_text_.push_back(String[i]);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BdsPlatform::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*) noexcept {
  ++current->clear_screen_calls_;
  emulator::AppendBootLog("console", "clear");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BdsPlatform::Schedule(EFI_HANDLE FirmwareVolumeHandle, const EFI_GUID* FileName) noexcept {
  current->platform_.ServiceCall("Schedule");
  if (FirmwareVolumeHandle != current->fv_handle_ || FileName == nullptr) return EFI_NOT_FOUND;
  current->scheduled_.push_back(*FileName);
  emulator::AppendBootLog("dxe", "schedule " + emulator::GuidText(*FileName));
  return EFI_NOT_FOUND;  // no such file in the volume: nothing to run
}

EFI_STATUS EFIAPI BdsPlatform::Dispatch() noexcept {
  current->platform_.ServiceCall("Dispatch");
  ++current->dispatch_calls_;
  emulator::AppendBootLog("dxe", "dispatch");
  return EFI_NOT_FOUND;
}

}  // namespace bds_test
