// The test OS loader: reports what a booted image sees on the QEMU debug
// console (I/O port 0x402), one line each,
//
//   LOADER BEGIN
//   LOADOPTIONS <hex of its load options>
//   VAR <vendor GUID> <name> <attributes> <hex of the data>   (every variable)
//   SMBIOS, ACPI and DATAHUB lines                            (platform_tables_report.h)
//   LOADER END
//
// and then ends QEMU through isa-debug-exit (port 0xF4) with code 0x10, so
// that QEMU exits with status 33; when its load options hold the text
// "return" it returns to the boot manager instead.
#include <stddef.h>
#include <stdint.h>

#include "debug_output.h"
#include "platform_tables_report.h"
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

void PutGuid(const EFI_GUID& g) {
  PutHex(g.Data1, 8);
  Put("-");
  PutHex(g.Data2, 4);
  Put("-");
  PutHex(g.Data3, 4);
  Put("-");
  PutBytes(g.Data4, 2);
  Put("-");
  PutBytes(g.Data4 + 2, 6);
}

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
  ReportVariables(SystemTable->RuntimeServices);
  ReportSmbios(SystemTable);
  ReportAcpi(SystemTable);
  ReportDataHub(SystemTable);
  Put("LOADER END\n");
  if (have_image && AsksToReturn(image)) return EFI_SUCCESS;
  OutByte(kDebugExitPort, kExitCode);
  return EFI_SUCCESS;
}

}  // namespace test_images
