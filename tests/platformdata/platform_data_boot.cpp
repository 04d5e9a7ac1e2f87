/*
 * Builds an emulated platform for a test and gives two ways into the driver: StartDriver runs its
 * real entry through LoadImage and StartImage, while UseDriverTables only fills the service tables
 * so that one operation can be called. The constructor redirects GetVariable to a map shared by
 * the whole process, which SetPlatformLang fills. String package lists are assembled as raw bytes
 * and handed to the emulated HII service. Variables, HOBs and string lists are set after
 * construction and before the driver code that reads them.
 */
#include "tests/platformdata/platform_data_boot.h"

#include <cstring>
#include <map>

#include "emulator/core/program_image.h"
#include "emulator/services/hii_string_package.h"
#include "service_tables.h"
#include "smbios/string_package.h"

extern "C" EFI_STATUS EFIAPI PlatformDataDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable);

namespace platformdata_test {
namespace {

// The variables of the boot, served by GetVariable with UEFI's answers; the
// driver only reads them.
std::map<std::u16string, std::vector<UINT8>> variables;

EFI_STATUS EFIAPI GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* size,
                              VOID* data) noexcept {
  if (name == nullptr || guid == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  // The map is keyed by name alone, so a request under another GUID has to stop here or it would
  // find a global variable of the same name.
  if (!(*guid == EFI_GLOBAL_VARIABLE_GUID)) return EFI_NOT_FOUND;
  auto found = variables.find(name);
  if (found == variables.end()) return EFI_NOT_FOUND;
  // The caller's capacity is kept before *size is overwritten with the needed size, which a
  // too-small answer must also report.
  const UINTN offered = *size;
  *size = found->second.size();
  if (offered < found->second.size()) return EFI_BUFFER_TOO_SMALL;
  if (data == nullptr) return EFI_INVALID_PARAMETER;
  std::memcpy(data, found->second.data(), found->second.size());
  if (attributes != nullptr)
    *attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  return EFI_SUCCESS;
}

}  // namespace

PlatformDataBoot::PlatformDataBoot(const emulator::PlatformDataServiceSet& set, bool reference_board)
    : services(set) {
  // The map outlives each boot, so without this a test would see the PlatformLang of the one
  // before it.
  variables.clear();
  // The whole table is copied and one entry replaced, so the other runtime services still go to
  // the emulator.
  runtime = *platform.RuntimeServices();
  runtime.GetVariable = GetVariable;
  platform.SetRuntimeServices(&runtime);
  acpi.AddReferenceBoard(platform, services.PciExpress());
  if (reference_board) services.AddReferenceBoard(platform);
}

// The program is registered under the same name that the image bytes are made from, which ties
// LoadImage to the entry point. A load error is returned as it is; otherwise the status is the one
// StartImage gives.
EFI_STATUS PlatformDataBoot::StartDriver() {
  platform.Images().RegisterProgram("PlatformDataDriver", PlatformDataDriverEntry,
                                    emulator::ImageKind::BootServiceDriver);
  std::vector<UINT8> image = emulator::ImageFileBytes("PlatformDataDriver");
  EFI_HANDLE handle = nullptr;
  EFI_BOOT_SERVICES* bs = platform.BootServices();
  EFI_STATUS status =
      bs->LoadImage(false, platform.CoreImageHandle(), nullptr, image.data(), image.size(), &handle);
  if (EFI_ERROR(status)) return status;
  return bs->StartImage(handle, nullptr, nullptr);
}

void PlatformDataBoot::UseDriverTables() {
  platformdata::InitializeServiceTables(platform.CoreImageHandle(), platform.SystemTable());
}

void PlatformDataBoot::SetPlatformLang(const std::string& value, bool with_terminator) {
  std::vector<UINT8> data(value.begin(), value.end());
  if (with_terminator) data.push_back(0);
  variables[u"PlatformLang"] = data;
}

std::vector<UINT8> StringPackageBytes(const std::string& language, const std::vector<std::u16string>& texts) {
  emulator::HiiStringPackage package;
  package.language = language;
  package.language_name = 1;
  // String ids start at 1, so texts[0] becomes id 1 and the last id equals the number of texts.
  for (size_t i = 0; i < texts.size(); ++i) package.strings[static_cast<EFI_STRING_ID>(i + 1)] = texts[i];
  package.last_id = static_cast<EFI_STRING_ID>(texts.size());
  return emulator::SerializeStringPackage(package);
}

EFI_HII_HANDLE PlatformDataBoot::RegisterSmbiosStrings(
    const std::vector<std::pair<std::string, std::vector<std::u16string>>>& languages) {
  // Room for the list header is left at the front and filled last, because its length field covers
  // all packages and the end package.
  std::vector<UINT8> list(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
  for (const auto& [language, texts] : languages) {
    std::vector<UINT8> package = StringPackageBytes(language, texts);
    list.insert(list.end(), package.begin(), package.end());
  }
  list.resize(list.size() + 4);
  SetHiiPackageHeader(list.data() + list.size() - 4, 4, EFI_HII_PACKAGE_END);
  EFI_HII_PACKAGE_LIST_HEADER header{platformdata::SMBIOS_STRING_PACKAGE_LIST_GUID, static_cast<UINT32>(list.size())};
  std::memcpy(list.data(), &header, sizeof header);
  EFI_HII_HANDLE handle = nullptr;
  services.Hii().NewPackageList(reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), nullptr, &handle);
  return handle;
}

}  // namespace platformdata_test
