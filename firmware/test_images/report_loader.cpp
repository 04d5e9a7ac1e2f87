// The test OS loader: reports what a booted image sees on the QEMU debug
// console (I/O port 0x402), one line each,
//
//   LOADER BEGIN
//   LOADOPTIONS <hex of its load options>
//   DEVICE <hex of the device path of the device it was loaded from>
//   FILE <hex of its file path on that device>
//   VAR <vendor GUID> <name> <attributes> <hex of the data>   (every variable)
//   SMBIOS, ACPI and DATAHUB lines                            (platform_tables_report.h)
//   REWRITE LastBootCurrent <status>
//   LOADER END
//
// The REWRITE line is the status of writing "LastBootCurrent" (EFI global
// GUID, attributes 7) again with the value of "BootCurrent", once the
// variables were reported: it shows whether the platform still takes that
// name at this point of the boot. It is left out when there is no
// "BootCurrent".
//
// and then ends QEMU through isa-debug-exit (port 0xF4) with code 0x10, so
// that QEMU exits with status 33; when its load options hold the text
// "return" it returns to the boot manager instead.
#include <stddef.h>
#include <stdint.h>

#include "debug_output.h"
#include "platform_tables_report.h"
#include "uefi/device_path.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/uefi.h"

namespace test_images {

namespace {

constexpr UINT16 kDebugExitPort = 0xF4;
constexpr UINT8 kExitCode = 0x10;

// Room for one variable; larger ones are reported by size only.
constexpr UINTN kNameChars = 512;
constexpr UINTN kDataBytes = 0x8000;
CHAR16 mName[kNameChars];
UINT8 mData[kDataBytes];

// Names are reported in ASCII; a character outside it shows as '?'.
void PutName(const CHAR16* name) {
  for (; *name != 0; ++name) {
    const UINT8 c = *name < 0x100 ? static_cast<UINT8>(*name) : '?';
    PutAscii(&c, 1);
  }
}

void ReportVariables(EFI_RUNTIME_SERVICES* rt) {
  EFI_GUID guid = {};
  mName[0] = 0;
  for (;;) {
    UINTN name_size = sizeof(mName);
    if (EFI_ERROR(rt->GetNextVariableName(&name_size, mName, &guid))) break;
    UINT32 attributes = 0;
    UINTN data_size = sizeof(mData);
    const EFI_STATUS status = rt->GetVariable(mName, &guid, &attributes, &data_size, mData);
    Put("VAR ");
    PutGuid(guid);
    Put(" ");
    PutName(mName);
    Put(" ");
    PutHex(attributes, 8);
    Put(" ");
    if (EFI_ERROR(status)) {
      Put("size:");
      PutHex(data_size, 8);
    } else {
      PutBytes(mData, data_size);
    }
    Put("\n");
  }
}

// A device path node by node up to its end node; a node whose length would
// run past a sane bound ends it.
void PutPath(const EFI_DEVICE_PATH_PROTOCOL* path) {
  constexpr UINTN kMaxPathBytes = 0x1000;
  const UINT8* node = reinterpret_cast<const UINT8*>(path);
  for (UINTN done = 0; node != nullptr && done + 4 <= kMaxPathBytes;) {
    const UINTN length = static_cast<UINTN>(node[done + 2]) | static_cast<UINTN>(node[done + 3]) << 8;
    if (length < 4 || done + length > kMaxPathBytes) break;
    PutBytes(node + done, length);
    if (node[done] == 0x7F && node[done + 1] == 0xFF) break;
    done += length;
  }
}

// Where the image came from: the device path of the device it was loaded
// from, and its file path on that device.
void ReportOrigin(EFI_BOOT_SERVICES* bs, const EFI_LOADED_IMAGE_PROTOCOL* image) {
  Put("DEVICE ");
  EFI_DEVICE_PATH_PROTOCOL* device = nullptr;
  if (image != nullptr && image->DeviceHandle != nullptr &&
      !EFI_ERROR(bs->HandleProtocol(image->DeviceHandle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                    reinterpret_cast<VOID**>(&device))))
    PutPath(device);
  Put("\nFILE ");
  if (image != nullptr) PutPath(image->FilePath);
  Put("\n");
}

void ReportRewrite(EFI_RUNTIME_SERVICES* rt) {
  UINT16 current = 0;
  UINTN size = sizeof(current);
  UINT32 attributes = 0;
  if (EFI_ERROR(rt->GetVariable(u"BootCurrent", &EFI_GLOBAL_VARIABLE_GUID, &attributes, &size, &current)) ||
      size != sizeof(current))
    return;
  const EFI_STATUS status =
      rt->SetVariable(u"LastBootCurrent", &EFI_GLOBAL_VARIABLE_GUID,
                      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                      sizeof(current), &current);
  Put("REWRITE LastBootCurrent ");
  PutHex(status, 16);
  Put("\n");
}

bool AsksToReturn(const EFI_LOADED_IMAGE_PROTOCOL* image) {
  static constexpr char16_t kWord[] = u"return";
  const UINTN chars = image->LoadOptionsSize / sizeof(CHAR16);
  const CHAR16* text = static_cast<const CHAR16*>(image->LoadOptions);
  for (UINTN start = 0; text != nullptr && start + 6 <= chars; ++start) {
    UINTN i = 0;
    while (i < 6 && text[start + i] == kWord[i]) ++i;
    if (i == 6) return true;
  }
  return false;
}

}  // namespace

extern "C" EFI_STATUS EFIAPI ReportLoaderEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  Put("LOADER BEGIN\n");
  EFI_LOADED_IMAGE_PROTOCOL* image = nullptr;
  const bool have_image =
      !EFI_ERROR(SystemTable->BootServices->HandleProtocol(ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                           reinterpret_cast<VOID**>(&image)));
  Put("LOADOPTIONS ");
  if (have_image && image->LoadOptions != nullptr)
    PutBytes(static_cast<const UINT8*>(image->LoadOptions), image->LoadOptionsSize);
  Put("\n");
  ReportOrigin(SystemTable->BootServices, have_image ? image : nullptr);
  ReportVariables(SystemTable->RuntimeServices);
  ReportSmbios(SystemTable);
  ReportAcpi(SystemTable);
  ReportDataHub(SystemTable);
  ReportRewrite(SystemTable->RuntimeServices);
  Put("LOADER END\n");
  if (have_image && AsksToReturn(image)) return EFI_SUCCESS;
  OutByte(kDebugExitPort, kExitCode);
  return EFI_SUCCESS;
}

}  // namespace test_images
