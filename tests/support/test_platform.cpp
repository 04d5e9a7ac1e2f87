#include "tests/support/test_platform.h"

#include "lib/service_tables.h"

namespace test_support {
namespace {

TestPlatform* gPlatform = nullptr;

}  // namespace

TestPlatform::TestPlatform() : runtime_(store_, emulator::RuntimeServicesSettings{}) {
  gPlatform = this;
  console_out_.OutputString = OutputString;
  system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  system_table_.ConOut = &console_out_;
  system_table_.BootServices = boot_.Table();
  system_table_.RuntimeServices = runtime_.Table();
  HandTablesToDriver();
}

TestPlatform::~TestPlatform() { gPlatform = nullptr; }

void TestPlatform::HandTablesToDriver() {
  system_table_.NumberOfTableEntries = configuration_.size();
  system_table_.ConfigurationTable = configuration_.empty() ? nullptr : configuration_.data();
  bootmanager::InitializeServiceTables(nullptr, &system_table_);
}

void TestPlatform::AddConfigurationTable(const EFI_GUID& guid, VOID* table) {
  configuration_.push_back({guid, table});
  HandTablesToDriver();
}

EFI_HANDLE TestPlatform::InstallProtocol(const EFI_GUID& protocol, VOID* interface) {
  EFI_HANDLE handle = nullptr;
  boot_.Install(&handle, protocol, interface);
  return handle;
}

EFI_STATUS EFIAPI TestPlatform::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) {
  if (gPlatform == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
  gPlatform->console_text_ += String;
  return EFI_SUCCESS;
}

}  // namespace test_support
