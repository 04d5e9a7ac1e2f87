// The smallest emulated platform on which the BDS core runs whole: the
// emulator's core services and variable store, the device-path text
// services, a HOB list, a console that records what it is asked to do, and
// DXE Schedule/Dispatch services that note what they are asked to run. The
// driver's image handle carries a loaded image whose device is a firmware
// volume handle of its own.
//
// Scripted hooks, the performance recorder and the status-code listener of
// emulator/hooks are added by the tests that need them. Console clears,
// Schedule and Dispatch calls and variable writes go to the boot log (kinds
// "console", "dxe" and "variable"), so that they interleave with milestones
// and measurements.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/core/platform.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"
#include "protocols/system_configuration.h"
#include "uefi/protocols/bds_arch.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"
#include "uefi/uefi.h"

namespace bds_test {

inline constexpr UINT32 kNonVolatile =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
inline constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

class BdsPlatform {
 public:
  explicit BdsPlatform(UINT32 boot_mode = BOOT_WITH_FULL_CONFIGURATION);
  ~BdsPlatform();
  BdsPlatform(const BdsPlatform&) = delete;
  BdsPlatform& operator=(const BdsPlatform&) = delete;

  emulator::Platform& Core() { return platform_; }
  emulator::VariableStore& Variables() { return store_; }
  EFI_SYSTEM_TABLE* SystemTable() { return platform_.SystemTable(); }
  EFI_HANDLE ImageHandle() const { return image_handle_; }
  EFI_HANDLE FvHandle() const { return fv_handle_; }

  // The HOB list: a hand-off HOB with the boot mode, then, when given, the
  // memory-type statistics of the previous boot as a GUID HOB.
  void SetBootMode(UINT32 boot_mode);
  void SetPreviousMemoryTypes(std::vector<EFI_MEMORY_TYPE_INFORMATION> previous);
  // The statistics of this boot, as the DXE core publishes them.
  void SetCurrentMemoryTypes(std::vector<EFI_MEMORY_TYPE_INFORMATION> current);
  // The previous statistics as they now are inside the HOB.
  std::vector<EFI_MEMORY_TYPE_INFORMATION> PreviousMemoryTypes() const;
  void RemoveHobList();

  void SetVariable(std::u16string_view name, const EFI_GUID& guid, UINT32 attributes, std::span<const UINT8> data);
  void SetGlobalVariable(std::u16string_view name, UINT32 attributes, std::span<const UINT8> data);
  std::optional<std::vector<UINT8>> Variable(std::u16string_view name, const EFI_GUID& guid) const;
  std::optional<std::vector<UINT8>> GlobalVariable(std::u16string_view name) const;
  void SetSystemConfiguration(const SYSTEM_CONFIGURATION& config);

  const std::u16string& ConsoleText() const { return console_text_; }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut() { return &con_out_; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ConInEx() { return &con_in_ex_; }
  UINTN ClearScreenCalls() const { return clear_screen_calls_; }

  // Scheduled file names, in order.
  const std::vector<EFI_GUID>& ScheduledFiles() const { return scheduled_; }
  UINTN DispatchCalls() const { return dispatch_calls_; }

  // Boot-log entries of the given kinds, as "kind: text", in order; with
  // `since` (a LogMark), only those appended after the mark.
  std::vector<std::string> LogOf(std::initializer_list<std::string_view> kinds, size_t since = 0);
  size_t LogMark() { return platform_.Log().Entries().size(); }

  // The driver's entry point with this platform's image handle and system table.
  EFI_STATUS StartDriver();
  // The BDS architectural protocol the driver installed; null before.
  EFI_BDS_ARCH_PROTOCOL* Bds();
  // Calls Entry of the BDS protocol, as the DXE core does once every driver
  // is dispatched, and returns how the boot ended.
  emulator::BootEnd RunBdsEntry();
  // Runs `boot` until it returns or the boot ends.
  emulator::BootEnd Run(const std::function<void()>& boot);

 private:
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) noexcept;
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Schedule(EFI_HANDLE FirmwareVolumeHandle, const EFI_GUID* FileName) noexcept;
  static EFI_STATUS EFIAPI Dispatch() noexcept;
  void PublishHobList();

  emulator::Platform platform_;
  emulator::VariableStore store_;
  std::optional<emulator::RuntimeServices> runtime_;
  EFI_LOADED_IMAGE_PROTOCOL loaded_image_{};
  EFI_HANDLE image_handle_ = nullptr;
  EFI_HANDLE fv_handle_ = nullptr;
  EFI_HANDLE console_handle_ = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out_{};
  SIMPLE_TEXT_OUTPUT_MODE con_out_mode_{};
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL con_in_ex_{};
  std::u16string console_text_;
  UINTN clear_screen_calls_ = 0;
  std::vector<EFI_GUID> scheduled_;
  UINTN dispatch_calls_ = 0;
  UINT32 boot_mode_;
  bool hob_list_present_ = true;
  std::optional<std::vector<EFI_MEMORY_TYPE_INFORMATION>> previous_memory_;
  std::vector<UINT64> hob_list_;  // 8-byte aligned, as the PEI phase leaves it
  size_t previous_memory_offset_ = 0;
  std::vector<EFI_MEMORY_TYPE_INFORMATION> current_memory_;
};

}  // namespace bds_test

// The driver's PE entry point.
extern "C" EFI_STATUS EFIAPI BootManagerDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);
