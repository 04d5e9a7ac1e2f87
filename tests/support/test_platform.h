// The platform a unit test of driver code runs on: the emulator's core
// services (boot services, handle database, pool, events and TPL), its
// runtime services with a variable store, and a console output that records
// what is written. Constructing it hands the tables to the driver
// (InitializeServiceTables), as the driver's entry does; destroying it
// reports pool the test left allocated and faults the emulator caught
// (double frees, TPL misuse).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "emulator/core/platform.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"
#include "uefi/protocols/simple_text_output.h"
#include "uefi/uefi.h"

namespace test_support {

class TestPlatform {
 public:
  TestPlatform();
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  emulator::Platform& Emulator() { return platform_; }
  EFI_SYSTEM_TABLE* SystemTable() { return platform_.SystemTable(); }
  emulator::VariableStore& Variables() { return store_; }

  // Text written to the console output so far.
  const std::u16string& ConsoleText() const { return console_text_; }
  UINT64 ClearScreenCalls() const { return clear_screen_calls_; }
  INT32 ConsoleAttribute() const { return console_mode_.Attribute; }
  // Takes the console output away (ConOut null), as before consoles exist.
  void RemoveConsoleOutput();

  // Installs `interface` on a new handle; returns the handle.
  EFI_HANDLE InstallProtocol(const EFI_GUID& protocol, VOID* interface);
  // A new handle that carries nothing a test looks for.
  EFI_HANDLE NewHandle();

  // Pool allocated since the platform was built and still live.
  size_t LivePoolBuffers();
  std::optional<EFI_MEMORY_TYPE> PoolType(const VOID* buffer);
  std::optional<UINT64> PoolSize(const VOID* buffer);
  // The n-th allocation from now (1 = the next) fails; or every one, while set.
  void FailNthAllocation(UINT64 n) { platform_.Memory().FailNthAllocation(n); }
  void FailAllAllocations(bool fail);

  // How often a boot service was called, by its UEFI name.
  UINT64 ServiceCalls(std::string_view name) { return platform_.Counters().Get(name); }

 private:
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
  static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute);

  emulator::Platform platform_;
  emulator::VariableStore store_;
  emulator::RuntimeServices runtime_;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL console_out_{};
  SIMPLE_TEXT_OUTPUT_MODE console_mode_{};
  UINT64 clear_screen_calls_ = 0;
  std::u16string console_text_;
  UINT64 first_sequence_;
};

}  // namespace test_support
