/*
 * Sets up an emulated platform and runs the driver on it for the ACPI tests. The constructor
 * connects the runtime services and the reference board and stores its setup values; a test then
 * adds the services it wants and calls either StartDriver for the whole entry or UseDriverTables
 * to call single operations. Results are read from the published area, the installed tables and
 * the status codes in Reports, a list that all AcpiBoot objects share.
 */
#include "tests/platformdata/acpi/acpi_boot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "emulator/core/program_image.h"
#include "emulator/services/acpi_storage_file.h"
#include "protocols/global_nvs_area.h"
#include "service_tables.h"

extern "C" EFI_STATUS EFIAPI PlatformDataDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace platformdata_test {
namespace {

EFI_STATUS EFIAPI ReportStatusCode(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32,
                                   const EFI_GUID*, const EFI_STATUS_CODE_DATA* data) noexcept {
  EFI_STATUS status = 0;
  // The status follows the header, whose length the data itself gives. With no extended data, or
  // too little of it, the report keeps 0, the value of EFI_SUCCESS.
  if (data != nullptr && data->Size >= sizeof status)
    std::memcpy(&status, reinterpret_cast<const UINT8*>(data) + data->HeaderSize, sizeof status);
  AcpiBoot::Reports().push_back({type, value, status});
  return EFI_SUCCESS;
}

}  // namespace

AcpiBoot::AcpiBoot(const emulator::AcpiServiceSet& set, std::vector<emulator::EmulatedProcessor> processors)
    : runtime(store, emulator::RuntimeServicesSettings{}), acpi(set, std::move(processors)) {
  platform.SetRuntimeServices(runtime.Table());
  EXPECT_TRUE(acpi.AddReferenceBoard(platform, pcie));
  StoreSetup(emulator::ReferenceSetupVariables());
  // The list outlives each object, so reports of an earlier test in the same process would
  // otherwise be counted in this one.
  Reports().clear();
}

void AcpiBoot::InstallOtherServices(const OtherServices& services) {
  if (services.data_hub) hub.Install();
  if (services.hii) hii.Install();
  if (services.smbios) smbios.Install();
}

void AcpiBoot::InstallStatusCodes() {
  // The protocol is published by the address of a member, so this object must stay in place while
  // the driver can report.
  status_codes_.ReportStatusCode = ReportStatusCode;
  EFI_HANDLE handle = nullptr;
  platform.Handles().InstallProtocolInterface(&handle, &EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID,
                                              EFI_NATIVE_INTERFACE, &status_codes_);
}

std::vector<AcpiBoot::StatusReport>& AcpiBoot::Reports() {
  // Static because the service is a plain function pointer and gets no AcpiBoot to write to.
  static std::vector<StatusReport> reports;
  return reports;
}

EFI_STATUS AcpiBoot::StartDriver() {
  platform.Images().RegisterProgram("PlatformDataDriver", PlatformDataDriverEntry,
                                    emulator::ImageKind::BootServiceDriver);
  // The image bytes are made from the program's name alone, so the entry point has to be
  // registered under the same name.
  std::vector<UINT8> bytes = emulator::ImageFileBytes("PlatformDataDriver");
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  EFI_STATUS status =
      bs->LoadImage(false, platform.CoreImageHandle(), nullptr, bytes.data(), bytes.size(), &image_);
  if (EFI_ERROR(status)) return status;
  return bs->StartImage(image_, nullptr, nullptr);
}

void AcpiBoot::UseDriverTables() {
  platformdata::InitializeServiceTables(platform.CoreImageHandle(), platform.SystemTable());
}

UINT8* AcpiBoot::Area() {
  auto handles = platform.Handles().HandlesWith(GLOBAL_NVS_AREA_PROTOCOL_GUID);
  if (handles.empty()) return nullptr;
  auto* protocol = static_cast<GLOBAL_NVS_AREA_PROTOCOL*>(
      platform.Handles().Interface(handles.front(), GLOBAL_NVS_AREA_PROTOCOL_GUID));
  return static_cast<UINT8*>(protocol->Area);
}

std::vector<UINT8> AcpiBoot::InstallTable(std::vector<UINT8> table) {
  EFI_ACPI_TABLE_PROTOCOL* protocol = acpi.Acpi()->TableProtocol();
  UINTN key = 0;
  EXPECT_EQ(protocol->InstallAcpiTable(protocol, table.data(), table.size(), &key), EFI_SUCCESS);
  // Looked up by key after the installation, so the bytes include what the driver's notification
  // changed, unlike the caller's `table`.
  for (const auto& installed : acpi.Acpi()->Tables())
    if (installed.key == key) return installed.bytes;
  return {};
}

std::vector<UINT8> AcpiBoot::ReferenceTable(UINT32 signature) {
  auto file = emulator::ReferenceAcpiStorageFile();
  EXPECT_TRUE(file.has_value());
  const auto sections = emulator::DecodeSections(file->data);
  // An ACPI table starts with its 4-byte signature; shorter sections cannot hold one and are
  // skipped.
  for (const auto& section : *sections)
    if (section.data.size() >= 4 && Read32(section.data.data(), 0) == signature) return section.data;
  ADD_FAILURE() << "no such table in the storage file";
  return {};
}

std::string CaseName(const char* what) {
  std::string name;
  // "level 3: 60 %" becomes "level_3__60__". Descriptions that differ only in punctuation would
  // collide, and gtest wants unique names within a suite.
  for (const char* c = what; *c != 0; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

UINT32 Read32(const UINT8* bytes, size_t offset) {
  UINT32 value;
  // Copied rather than cast, because fields may be unaligned, such as the one at 0x15B of the GNVS
  // area.
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

UINT64 Read64(const UINT8* bytes, size_t offset) {
  UINT64 value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

void Write32(std::vector<UINT8>& bytes, size_t offset, UINT32 value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace platformdata_test
