// Booting a legacy image kept as a raw section of a firmware-volume file:
// the image is copied below 0xA0000 and handed to the legacy BIOS as the
// INT 18h handler of BBS entry 250.
#include "legacy/legacy_bios.h"
#include "legacy/legacy_bios_access.h"
#include "legacy/legacy_boot.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/low_memory.h"
#include "lib/pool_buffer.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "lib/tpl_events.h"
#include "uefi/framework/firmware_volume.h"
#include "uefi/protocols/firmware_volume2.h"

namespace bootmanager {
namespace {

constexpr UINT16 kFvImageBbsIndex = 250;
constexpr UINTN kFvFileNodeSize = sizeof(EFI_DEVICE_PATH_PROTOCOL) + sizeof(EFI_GUID);
constexpr UINTN kRomSizeByte = 2;
constexpr UINTN kRomBlockSize = 512;
constexpr UINTN kPageSize = 0x1000;
constexpr EFI_PHYSICAL_ADDRESS kBelowVideoMemory = 0xA0000 - 1;
constexpr UINT16 kImageEntryOffset = 3;

// Pages below 0xA0000 that hold a legacy image.
struct IMAGE_PAGES {
  EFI_PHYSICAL_ADDRESS Address;
  UINTN Count;
};

// The pages of the last image put into BBS entry 250: the entry names them
// until the next image takes its place.
constinit IMAGE_PAGES mBbsImagePages = {};

void FreeImagePages(IMAGE_PAGES* pages) {
  if (pages->Count != 0) gBS->FreePages(pages->Address, pages->Count);
  *pages = {};
}

// The file GUID of the optional data: a zero-terminated wide text that
// converts to a path ending in a firmware-volume file node.
EFI_STATUS FileOfOptionalData(const VOID* data, UINT32 size, EFI_GUID* file) {
  if (data == nullptr || size < sizeof(CHAR16) || size % sizeof(CHAR16) != 0) return EFI_INVALID_PARAMETER;
  // Copied so that the text is aligned for CHAR16 and cannot change under the conversion.
  PoolBuffer<CHAR16> text(AllocateCopyBootPool(size, data));
  if (!text) return EFI_OUT_OF_RESOURCES;
  if (text.Get()[size / sizeof(CHAR16) - 1] != 0) return EFI_INVALID_PARAMETER;
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
  if (EFI_ERROR(TextToDevicePath(text.Get(), path.Out())) || !path) return EFI_INVALID_PARAMETER;
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(path.Get());
  if (last == nullptr || last->Type != MEDIA_DEVICE_PATH || last->SubType != MEDIA_PIWG_FW_FILE_DP) return EFI_INVALID_PARAMETER;
  DevicePathNode node(ByteView(last, static_cast<UINTN>(last->Length[0] | (last->Length[1] << 8))));
  if (node.Bytes().Size() < kFvFileNodeSize || !node.Bytes().Read(sizeof(EFI_DEVICE_PATH_PROTOCOL), file))
    return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

// The raw section of `file` from the first volume that has it, Framework
// volumes first, then PI ones.
EFI_STATUS ReadRawSection(const EFI_GUID& file, VOID** section, UINTN* size) {
  const EFI_GUID* protocols[] = {&EFI_FIRMWARE_VOLUME_PROTOCOL_GUID, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID};
  for (const EFI_GUID* protocol : protocols) {
    UINTN count = 0;
    PoolBuffer<EFI_HANDLE> handles;
    if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, protocol, nullptr, &count, handles.Out()))) continue;
    for (UINTN h = 0; h < count; ++h) {
      VOID* interface = nullptr;
      if (EFI_ERROR(gBS->HandleProtocol(handles.Get()[h], protocol, &interface))) continue;
      UINT32 authentication = 0;
      *section = nullptr;
      *size = 0;
      EFI_STATUS status;
      if (protocol == &EFI_FIRMWARE_VOLUME_PROTOCOL_GUID) {
        auto* volume = static_cast<EFI_FIRMWARE_VOLUME_PROTOCOL*>(interface);
        status = volume->ReadSection(volume, &file, EFI_SECTION_RAW, 0, section, size, &authentication);
      } else {
        auto* volume = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(interface);
        status = volume->ReadSection(volume, &file, EFI_SECTION_RAW, 0, section, size, &authentication);
      }
      if (!EFI_ERROR(status) && *section != nullptr) return EFI_SUCCESS;
      ReleasePool(*section);
      *section = nullptr;
    }
  }
  return EFI_NOT_FOUND;
}

// Copies the image of the legacy ROM header at the start of the section
// into pages below 0xA0000 and gives its real-mode entry as a far pointer.
EFI_STATUS LoadImageBelowVideoMemory(const EFI_GUID& file, IMAGE_PAGES* image, UINT32* entry) {
  PoolBuffer<UINT8> section;
  UINTN sectionSize = 0;
  if (EFI_ERROR(ReadRawSection(file, reinterpret_cast<VOID**>(section.Out()), &sectionSize))) return EFI_NOT_FOUND;
  // The header's size byte is the file's word on its length: it must not
  // claim more than the section holds.
  const UINTN imageSize = sectionSize > kRomSizeByte ? section.Get()[kRomSizeByte] * kRomBlockSize : 0;
  if (imageSize == 0 || imageSize > sectionSize) return EFI_LOAD_ERROR;

  const UINTN pages = (imageSize + kPageSize - 1) / kPageSize;
  EFI_PHYSICAL_ADDRESS address = kBelowVideoMemory;
  if (EFI_ERROR(gBS->AllocatePages(AllocateMaxAddress, EfiBootServicesCode, pages, &address))) return EFI_NOT_FOUND;
  UINT8* target = WritableLowMemoryAt(static_cast<UINT32>(address), imageSize);
  if (target == nullptr) {
    gBS->FreePages(address, pages);
    return EFI_NOT_FOUND;
  }
  MoveMemory(target, section.Get(), imageSize);
  *image = {address, pages};
  *entry = (static_cast<UINT32>(address >> 4) << 16) | kImageEntryOffset;
  return EFI_SUCCESS;
}

// BBS entry 250 becomes the image: an unknown device whose INT 18h handler
// is the image's entry.
EFI_STATUS PutImageIntoBbsTable(EFI_LEGACY_BIOS_PROTOCOL* legacyBios, UINT32 entry) {
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(legacyBios, &info);
  if (EFI_ERROR(status)) return status;
  // A table without entry 250 has no place for the image.
  if (info.Bbs.Count() <= kFvImageBbsIndex) return EFI_BUFFER_TOO_SMALL;
  status = UnlockLegacyRegion();
  if (EFI_ERROR(status)) return status;
  WritableByteView bbsEntry = info.Bbs.Entry(kFvImageBbsIndex);
  __builtin_memset(bbsEntry.Data(), 0, BBS_TABLE_ENTRY_SIZE);
  bbsEntry.Write<UINT16>(BBS_DEVICE_TYPE_OFFSET, BBS_UNKNOWN);
  bbsEntry.Write<UINT32>(BBS_INT18_HANDLER_OFFSET, entry);
  return LockLegacyRegion();
}

#pragma pack(push, 1)
// The BBS node of an unknown device with an empty description, followed by
// an end node so that a reader of the path finds where it stops.
struct FV_IMAGE_BBS_PATH {
  BBS_BBS_DEVICE_PATH Bbs;
  CHAR8 Description;
  EFI_DEVICE_PATH_PROTOCOL End;
};
#pragma pack(pop)
static_assert(sizeof(FV_IMAGE_BBS_PATH) == 13);

}  // namespace

// Kept out of line: the call costs less than widening its caller's frame.
[[gnu::noinline]]
EFI_STATUS LegacyBootFvImage(const EFI_DEVICE_PATH_PROTOCOL*, UINT16 OptionNumber, VOID* OptionalData,
                             UINT32 OptionalDataSize) {
  EFI_GUID file = {};
  EFI_STATUS status = FileOfOptionalData(OptionalData, OptionalDataSize, &file);
  if (EFI_ERROR(status)) return status;
  IMAGE_PAGES image = {};
  UINT32 entry = 0;
  status = LoadImageBelowVideoMemory(file, &image, &entry);
  if (EFI_ERROR(status)) return status;
  status = LegacyInit(nullptr, 0);
  EFI_LEGACY_BIOS_PROTOCOL* legacyBios = nullptr;
  if (!EFI_ERROR(status)) {
    legacyBios = LocateLegacyBios();
    status = legacyBios == nullptr ? EFI_NOT_FOUND : PutImageIntoBbsTable(legacyBios, entry);
  }
  if (EFI_ERROR(status)) {
    FreeImagePages(&image);
    return status;
  }
  FreeImagePages(&mBbsImagePages);
  mBbsImagePages = image;

  FV_IMAGE_BBS_PATH path = {};
  path.Bbs.Header = {BBS_DEVICE_PATH, BBS_BBS_DP, {sizeof(BBS_BBS_DEVICE_PATH) + 1, 0}};
  path.Bbs.DeviceType = BBS_UNKNOWN;
  path.End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {sizeof(EFI_DEVICE_PATH_PROTOCOL), 0}};
  const EFI_TPL oldTpl = SetTpl(TPL_APPLICATION);
  LegacyPrepareToBoot(OptionNumber);
  status = legacyBios->LegacyBoot(legacyBios, &path.Bbs, OptionalDataSize, OptionalData);
  SetTpl(oldTpl);
  return status;
}

}  // namespace bootmanager
