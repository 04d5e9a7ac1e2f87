#include "options/load_option.h"

#include "lib/byte_view.h"
#include "lib/device_path.h"
#include "lib/format_string.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"

namespace bootmanager {
namespace {

// Size of the description that starts at `offset`, terminator included; 0
// when no terminator lies inside the value. Read in bytes, so an odd offset
// or an odd value size is no problem.
UINTN DescriptionSizeIn(ByteView value, UINTN offset) {
  for (UINTN at = offset; value.Fits(at, 2); at += 2) {
    UINT16 unit = 0;
    value.Read(at, &unit);
    if (unit == 0) return at + 2 - offset;
  }
  return 0;
}

// Whole paths in a stored FilePathList; false when a node does not fit or
// the list does not end with the END_ENTIRE node of its last path. An empty
// list holds no path and is well formed: an option created from a text the
// platform could not convert is stored that way.
bool CountPackedPaths(ByteView list, UINT64* count) {
  *count = 0;
  DevicePathWalker walker(list);
  bool lastWasEntireEnd = true;
  for (DevicePathNode node; walker.Next(&node);) {
    lastWasEntireEnd = node.IsEndEntire();
    if (lastWasEntireEnd) ++*count;
  }
  return !walker.Malformed() && lastWasEntireEnd;
}

UINT32 Crc32Of(const VOID* data, UINTN size) {
  UINT32 crc = 0;
  if (EFI_ERROR(gBS->CalculateCrc32(data, size, &crc))) return 0;
  return crc;
}

}  // namespace

void LoadOptionVariableName(UINT64 type, UINT16 number, CHAR16 (&name)[kLoadOptionNameChars]) {
  PrintToBuffer(name, sizeof(name), type == LOAD_OPTION_TYPE_DRIVER ? u"Driver%04x" : u"Boot%04x", number);
}

EFI_STATUS ParseLoadOption(UINTN size, const VOID* bytes, UINT16 number, UINT64 type, LoadOptionRecord** record) {
  if (record == nullptr || size == 0 || bytes == nullptr || !IsValidLoadOptionType(type))
    return EFI_INVALID_PARAMETER;
  *record = nullptr;
  const ByteView value(bytes, size);

  // The value comes from a variable the running system may write: every
  // size it claims is checked against the value before anything is copied.
  UINT32 attributes = 0;
  UINT16 filePathListLength = 0;
  if (!value.Read(0, &attributes) || !value.Read(4, &filePathListLength)) return EFI_INVALID_PARAMETER;
  const UINTN descriptionSize = DescriptionSizeIn(value, EFI_LOAD_OPTION_HEADER_SIZE);
  if (descriptionSize == 0) return EFI_INVALID_PARAMETER;
  const UINTN pathOffset = EFI_LOAD_OPTION_HEADER_SIZE + descriptionSize;
  if (!value.Fits(pathOffset, filePathListLength)) return EFI_INVALID_PARAMETER;
  const ByteView pathList = value.Sub(pathOffset, filePathListLength);
  UINT64 pathCount = 0;
  if (!CountPackedPaths(pathList, &pathCount)) return EFI_INVALID_PARAMETER;
  const UINTN optionalOffset = pathOffset + filePathListLength;
  const UINTN optionalDataSize = size - optionalOffset;
  // OptionalDataSize is 32-bit in the record.
  if (optionalDataSize > 0xFFFFFFFFu) return EFI_INVALID_PARAMETER;

  auto* r = static_cast<LoadOptionRecord*>(AllocateZeroBootPool(sizeof(LoadOptionRecord)));
  if (r == nullptr) return EFI_OUT_OF_RESOURCES;
  r->OptionNumber = number;
  r->OptionType = type;
  r->Attributes = attributes;
  r->DescriptionSize = descriptionSize;
  r->FilePathListLength = filePathListLength;
  r->PathCount = pathCount;
  r->OptionalDataSize = static_cast<UINT32>(optionalDataSize);
  r->ImageSize = size;
  if (CopyLoadOptionFields(r, value.Data() + EFI_LOAD_OPTION_HEADER_SIZE, pathList.Data(),
                           value.Data() + optionalOffset))
    r->Image = AllocateCopyBootPool(size, bytes);
  if (r->Image == nullptr) {
    FreeLoadOptionRecord(r);
    return EFI_OUT_OF_RESOURCES;
  }
  r->ImageCrc = Crc32Of(r->Image, size);
  *record = r;
  return EFI_SUCCESS;
}

bool CopyLoadOptionFields(LoadOptionRecord* record, const VOID* description, const VOID* filePath,
                          const VOID* optionalData) {
  if (record->DescriptionSize != 0) {
    record->Description = static_cast<CHAR16*>(AllocateCopyBootPool(record->DescriptionSize, description));
    if (record->Description == nullptr) return false;
  }
  if (record->FilePathListLength != 0) {
    record->FilePath =
        static_cast<EFI_DEVICE_PATH_PROTOCOL*>(AllocateCopyBootPool(record->FilePathListLength, filePath));
    if (record->FilePath == nullptr) return false;
  }
  if (record->OptionalDataSize != 0) {
    record->OptionalData = AllocateCopyBootPool(record->OptionalDataSize, optionalData);
    if (record->OptionalData == nullptr) return false;
  }
  return true;
}

EFI_STATUS BuildLoadOptionImage(LoadOptionRecord* record) {
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  const UINTN size = EFI_LOAD_OPTION_HEADER_SIZE + record->DescriptionSize + record->FilePathListLength +
                     record->OptionalDataSize;
  PoolBuffer<UINT8> image(AllocateZeroBootPool(size));
  if (!image) return EFI_OUT_OF_RESOURCES;
  UINT8* out = image.Get();
  __builtin_memcpy(out, &record->Attributes, 4);
  __builtin_memcpy(out + 4, &record->FilePathListLength, 2);
  UINTN at = EFI_LOAD_OPTION_HEADER_SIZE;
  if (record->DescriptionSize != 0) MoveMemory(out + at, record->Description, record->DescriptionSize);
  at += record->DescriptionSize;
  if (record->FilePathListLength != 0) {
    MoveMemory(out + at, record->FilePath, record->FilePathListLength);
    // A multi-instance path is stored as a packed list of whole paths.
    DevicePathWalker walker(ByteView(out + at, record->FilePathListLength));
    for (DevicePathNode node; walker.Next(&node);) {
      if (node.IsEndInstance()) out[at + walker.Offset() - node.Length() + 1] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
    }
  }
  at += record->FilePathListLength;
  if (record->OptionalDataSize != 0) MoveMemory(out + at, record->OptionalData, record->OptionalDataSize);

  ReleasePool(record->Image);
  record->ImageSize = size;
  record->ImageCrc = Crc32Of(out, size);
  record->Image = image.Release();
  return EFI_SUCCESS;
}

void FreeLoadOptionRecord(LoadOptionRecord* record) {
  if (record == nullptr) return;
  ReleasePool(record->Description);
  ReleasePool(record->FilePath);
  ReleasePool(record->OptionalData);
  ReleasePool(record->Image);
  ReleasePool(record);
}

bool LoadOptionsEqual(const LoadOptionRecord* a, const LoadOptionRecord* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->OptionNumber == b->OptionNumber && a->OptionType == b->OptionType && a->Attributes == b->Attributes &&
         a->FilePathListLength == b->FilePathListLength &&
         CompareMemory(a->FilePath, b->FilePath, a->FilePathListLength) == 0 &&
         a->DescriptionSize == b->DescriptionSize &&
         CompareMemory(a->Description, b->Description, a->DescriptionSize) == 0 &&
         a->OptionalDataSize == b->OptionalDataSize &&
         CompareMemory(a->OptionalData, b->OptionalData, a->OptionalDataSize) == 0;
}

}  // namespace bootmanager
