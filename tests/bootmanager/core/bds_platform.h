// The smallest emulated platform on which the BDS core runs whole: the
// emulator's core services, DXE dispatcher and variable store, the
// device-path text services, a HOB list, and a console that records what it
// is asked to do.
//
// One firmware volume holds BootManagerDriver and, waiting for Schedule, one
// driver file for every file of the driver's FvFile lists; each of those
// drivers only records that it ran ("image-start" in the boot log). Console
// clears and variable writes go to the boot log too (kinds "console" and
// "variable"), so that they interleave with milestones and measurements.
//
// Scripted hooks, the performance recorder and the status-code listener of
// emulator/hooks are added by the tests that need them.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/core/firmware_volume.h"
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

// The file name of BootManagerDriver in the volume.
inline constexpr EFI_GUID kBootManagerFile = {
    0x8F2AC1B6, 0x4D1E, 0x4A57, {0x9C, 0x3E, 0x21, 0x7D, 0x60, 0x5B, 0xA4, 0x11}};

class BdsPlatform {
 public:
  explicit BdsPlatform(UINT32 boot_mode = BOOT_WITH_FULL_CONFIGURATION);
  // With more files in the driver's volume, such as the firmware
  // applications that FvFile options name.
  BdsPlatform(UINT32 boot_mode, std::vector<emulator::FvFile> extra_files);
  ~BdsPlatform();
  BdsPlatform(const BdsPlatform&) = delete;
  BdsPlatform& operator=(const BdsPlatform&) = delete;

  emulator::Platform& Core() { return platform_; }
  emulator::VariableStore& Variables() { return store_; }
  EFI_SYSTEM_TABLE* SystemTable() { return platform_.SystemTable(); }
  // The volume the driver is loaded from.
  EFI_HANDLE FvHandle() const { return volume_; }
  // The driver's image handle once StartDriver has loaded it; null before.
  EFI_HANDLE ImageHandle() const { return image_handle_; }
  // Hands the tables to the driver's code without starting the driver, for
  // tests of single operations.
  void UseTablesWithoutDriver();

  // The HOB list: the boot mode of the hand-off HOB and, when given, the
  // memory-type statistics of the previous boot as a GUID HOB.
  void SetBootMode(UINT32 boot_mode) { platform_.Hobs().SetBootMode(boot_mode); }
  void SetPreviousMemoryTypes(const std::vector<EFI_MEMORY_TYPE_INFORMATION>& previous);
  // The statistics of this boot, as the DXE core publishes them.
  void SetCurrentMemoryTypes(std::vector<EFI_MEMORY_TYPE_INFORMATION> current);
  // The previous statistics as they now are inside the published HOB list.
  std::vector<EFI_MEMORY_TYPE_INFORMATION> PreviousMemoryTypes();
  void RemoveHobList();

  void SetVariable(std::u16string_view name, const EFI_GUID& guid, UINT32 attributes,
                   std::span<const UINT8> data);
  void SetGlobalVariable(std::u16string_view name, UINT32 attributes, std::span<const UINT8> data);
  std::optional<std::vector<UINT8>> Variable(std::u16string_view name, const EFI_GUID& guid) const;
  std::optional<std::vector<UINT8>> GlobalVariable(std::u16string_view name) const;
  void SetSystemConfiguration(const SYSTEM_CONFIGURATION& config);

  const std::u16string& ConsoleText() const { return console_text_; }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut() { return &con_out_; }
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ConInEx() { return &con_in_ex_; }
  UINTN ClearScreenCalls() const { return clear_screen_calls_; }

  // The files of the FvFile lists whose drivers ran, in the order they ran.
  std::vector<EFI_GUID> StartedFvFiles();
  UINT64 DispatchCalls() { return platform_.Counters().Get("Dispatch"); }

  // Boot-log entries of the given kinds, as "kind: text", in order; with
  // `since` (a LogMark), only those appended after the mark.
  std::vector<std::string> LogOf(std::initializer_list<std::string_view> kinds, size_t since = 0);
  size_t LogMark() { return platform_.Log().Entries().size(); }

  // Runs the DXE dispatcher, which loads and starts BootManagerDriver from
  // the volume; returns the status its entry point returned.
  EFI_STATUS StartDriver();
  // The BDS architectural protocol the driver installed; null before.
  EFI_BDS_ARCH_PROTOCOL* Bds();
  // Calls Entry of the BDS protocol, as the DXE core does once every driver
  // is dispatched, and returns how the boot ended.
  emulator::BootEnd RunBdsEntry();
  // The DXE core's end as a whole: dispatch (which starts the driver), then
  // BDS. Ends only with the boot.
  emulator::BootEnd RunDxeAndBds();
  // Runs `boot` until it returns or the boot ends.
  emulator::BootEnd Run(const std::function<void()>& boot) { return emulator::RunBoot(boot); }

 private:
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) noexcept;
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) noexcept;
  void AddBoardVolume(std::vector<emulator::FvFile> extra_files);

  emulator::Platform platform_;
  emulator::VariableStore store_;
  std::optional<emulator::RuntimeServices> runtime_;
  EFI_HANDLE volume_ = nullptr;
  EFI_HANDLE image_handle_ = nullptr;
  EFI_HANDLE console_handle_ = nullptr;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL con_out_{};
  SIMPLE_TEXT_OUTPUT_MODE con_out_mode_{};
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL con_in_ex_{};
  std::u16string console_text_;
  UINTN clear_screen_calls_ = 0;
  std::vector<EFI_GUID> fv_list_files_;
  std::vector<EFI_MEMORY_TYPE_INFORMATION> current_memory_;
};

}  // namespace bds_test
