// The platform a unit test of driver code runs on: a system table whose boot
// services are the fake of fake_boot_services.h, whose runtime services are
// the emulator's (variable store included) and whose console output records
// what is written. Constructing it hands the tables to the driver
// (InitializeServiceTables), as the driver's entry does.
//
// Tests use only this interface, so that the fake boot services can be
// replaced by the emulator's core services without touching them.
#pragma once

#include <string>
#include <vector>

#include "emulator/runtime/runtime_services.h"
#include "emulator/runtime/variable_store.h"
#include "tests/support/fake_boot_services.h"
#include "uefi/protocols/simple_text_output.h"
#include "uefi/uefi.h"

namespace test_support {

class TestPlatform {
 public:
  TestPlatform();
  ~TestPlatform();
  TestPlatform(const TestPlatform&) = delete;
  TestPlatform& operator=(const TestPlatform&) = delete;

  EFI_SYSTEM_TABLE* SystemTable() { return &system_table_; }
  FakeBootServices& Boot() { return boot_; }
  emulator::VariableStore& Variables() { return store_; }

  // Text written to the console output so far.
  const std::u16string& ConsoleText() const { return console_text_; }
  // Takes the console output away (ConOut null), as before consoles exist.
  void RemoveConsoleOutput() { system_table_.ConOut = nullptr; }

  // Adds a configuration-table entry and hands the tables to the driver again.
  void AddConfigurationTable(const EFI_GUID& guid, VOID* table);

  // Installs `interface` on a new handle; returns the handle.
  EFI_HANDLE InstallProtocol(const EFI_GUID& protocol, VOID* interface);

  // Pool buffers still allocated.
  size_t LivePoolBuffers() const { return boot_.LiveAllocations(); }

 private:
  static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
  void HandTablesToDriver();

  FakeBootServices boot_;
  emulator::VariableStore store_;
  emulator::RuntimeServices runtime_;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL console_out_{};
  std::u16string console_text_;
  std::vector<EFI_CONFIGURATION_TABLE> configuration_;
  EFI_SYSTEM_TABLE system_table_{};
};

}  // namespace test_support
