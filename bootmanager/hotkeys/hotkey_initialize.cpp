// InitializeHotKey: the hotkey list of this boot, and the publication of the
// prompt strings and images from which the prompt is shown.
#include "devices/platform_boot_configuration.h"
#include "hotkeys/hotkey_packages.h"
#include "hotkeys/hotkey_table.h"
#include "hotkeys/key_option_variable.h"
#include "lib/performance_measurement.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/vendor_handle.h"
#include "options/essential_variables.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"
#include "protocols/image_package_display.h"
#include "uefi/protocols/hii_database.h"
#include "uefi/protocols/hii_image.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {

constinit EFI_HII_HANDLE mHotkeyStringHandle = nullptr;
constinit EFI_HII_IMAGE_PROTOCOL* mHotkeyHiiImage = nullptr;
constinit IMAGE_PACKAGE_DISPLAY_PROTOCOL* mImagePackageDisplay = nullptr;
constinit EFI_HII_HANDLE mHotkeyImageHandle = nullptr;

namespace {

inline constexpr EFI_GUID VYL_HOTKEY_VARIABLE_GUID = {
    0x4650C401, 0x93F1, 0x4AEB, {0xB8, 0x7D, 0xC8, 0x20, 0x4C, 0x04, 0x7D, 0xEC}};
constexpr CHAR16 kVylHotkey[] = u"VylHotkey";
constexpr UINTN kVylHotkeySize = 48;
// A stored value shorter than this cannot hold the two addresses.
constexpr UINTN kVylHotkeyMinimumSize = 24;

// Loads the hotkeys of the stored Key#### variables; one that cannot be
// loaded (too short for its keys, or in conflict with an earlier one) is
// deleted.
void LoadStoredHotkeys() {
  EssentialVariableRecord* head = nullptr;
  GetEssentialVariableList(&head);
  for (const EssentialVariableRecord* r = head; r != nullptr; r = r->Next) {
    if (r->Kind != kEssentialKey) continue;
    const ByteView value(r->Data, r->DataSize);
    HOTKEY_DISPLAY_RECORD record = {};
    bool hasRecord = false;
    EFI_STATUS status = ReadStoredKeyOption(value, &record, &hasRecord);
    if (!EFI_ERROR(status)) {
      status = HotkeyAdd(r->Number, r->DataSize, static_cast<const EFI_KEY_OPTION*>(r->Data),
                         hasRecord ? &record : nullptr);
    }
    // Pool exhaustion is no fault of the variable: only a refused one goes.
    if (status == EFI_INVALID_PARAMETER || status == EFI_ACCESS_DENIED)
      WriteGlobalVariable(r->Name, kNonVolatileVariable, 0, nullptr);
  }
}

EFI_STATUS InitializeHotkeyString() {
  VOID* interface = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&EFI_HII_DATABASE_PROTOCOL_GUID, nullptr, &interface);
  if (EFI_ERROR(status)) return status;
  auto* database = static_cast<EFI_HII_DATABASE_PROTOCOL*>(interface);
  EFI_HANDLE handle = nullptr;
  status = CreateUniqueVendorHandle(&handle);
  if (EFI_ERROR(status)) return status;
  PoolBuffer<EFI_HII_PACKAGE_LIST_HEADER> list(BuildHotkeyStringPackageList());
  if (!list) return EFI_OUT_OF_RESOURCES;
  return database->NewPackageList(database, list.Get(), handle, &mHotkeyStringHandle);
}

// The display protocol registers the package with the HII database, which
// keeps its own copy: the drawn pixels are not needed afterwards. Without
// pool there is nothing to register, as when registration fails.
void RegisterHotkeyImagePackage() {
  PoolBuffer<VOID> package(BuildHotkeyImagePackage());
  if (package) mImagePackageDisplay->RegisterPackage(mImagePackageDisplay, package.Get(), &mHotkeyImageHandle);
}

EFI_STATUS InitializeHotkeyImage() {
  VOID* interface = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&EFI_HII_IMAGE_PROTOCOL_GUID, nullptr, &interface);
  mHotkeyHiiImage = EFI_ERROR(status) ? nullptr : static_cast<EFI_HII_IMAGE_PROTOCOL*>(interface);
  if (mHotkeyHiiImage == nullptr) return status;
  status = gBS->LocateProtocol(&IMAGE_PACKAGE_DISPLAY_PROTOCOL_GUID, nullptr, &interface);
  mImagePackageDisplay = EFI_ERROR(status) ? nullptr : static_cast<IMAGE_PACKAGE_DISPLAY_PROTOCOL*>(interface);
  if (mImagePackageDisplay == nullptr) return status;
  RegisterHotkeyImagePackage();

  UINTN size = 0;
  PoolBuffer<UINT8> value;
  if (EFI_ERROR(ReadVariable(kVylHotkey, &VYL_HOTKEY_VARIABLE_GUID, nullptr, &size, reinterpret_cast<VOID**>(value.Out()))) ||
      size < kVylHotkeyMinimumSize) {
    size = kVylHotkeySize;
    value.Reset(AllocateZeroBootPool(size));
    if (!value) return EFI_OUT_OF_RESOURCES;
  }
  const UINT16 first = 1;
  const UINT16 second = 2;
  const UINT64 imageHandle = reinterpret_cast<UINT64>(mHotkeyImageHandle);
  const UINT64 imageProtocol = reinterpret_cast<UINT64>(mHotkeyHiiImage);
  __builtin_memcpy(value.Get(), &first, 2);
  __builtin_memcpy(value.Get() + 2, &second, 2);
  __builtin_memcpy(value.Get() + 8, &imageHandle, 8);
  __builtin_memcpy(value.Get() + 16, &imageProtocol, 8);
  return WriteVariable(kVylHotkey, &VYL_HOTKEY_VARIABLE_GUID, kNonVolatileVariable, size, value.Get());
}

}  // namespace

EFI_STATUS InitializeHotKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*) {
  StartMeasurement(nullptr, u"InitializeHotKey", kBootManagerModule, 0);
  LoadStoredHotkeys();
  HotkeyAddDefaults();
  if (IsHotkeyDisplayEnabled()) {
    if (gST->ConOut != nullptr && gST->ConOut->EnableCursor != nullptr) gST->ConOut->EnableCursor(gST->ConOut, false);
    StartMeasurement(nullptr, u"InitializeHotkeyString", kBootManagerModule, 0);
    InitializeHotkeyString();
    EndMeasurement(nullptr, u"InitializeHotkeyString", kBootManagerModule, 0);
    StartMeasurement(nullptr, u"InitializeHotkeyImage", kBootManagerModule, 0);
    InitializeHotkeyImage();
    EndMeasurement(nullptr, u"InitializeHotkeyImage", kBootManagerModule, 0);
  } else {
    WriteVariable(kVylHotkey, &VYL_HOTKEY_VARIABLE_GUID, kNonVolatileVariable, 0, nullptr);
  }
  EndMeasurement(nullptr, u"InitializeHotKey", kBootManagerModule, 0);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
