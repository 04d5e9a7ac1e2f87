// The in-memory form of one Boot#### or Driver#### option and its
// conversion to and from the EFI_LOAD_OPTION bytes of the variable.
//
// A record's FilePath holds one of two forms (see lib/device_path.h):
// parsed from a variable it is the stored packed list (whole paths, each
// ending in END_ENTIRE); created from a caller's path it is that path as
// given (instances separated by END_INSTANCE). Image always holds the
// stored form, and ImageCrc, the CRC32 of Image, names one exact version
// of the option.
#pragma once

#include "uefi/load_option.h"
#include "uefi/uefi.h"

namespace bootmanager {

constexpr UINT64 LOAD_OPTION_TYPE_BOOT = 0;
constexpr UINT64 LOAD_OPTION_TYPE_DRIVER = 1;

struct LoadOptionRecord {
  UINT16 OptionNumber;
  UINT64 OptionType;
  UINT32 Attributes;
  UINT64 DescriptionSize;
  CHAR16* Description;
  UINT16 FilePathListLength;
  EFI_DEVICE_PATH_PROTOCOL* FilePath;
  UINT64 PathCount;
  UINT32 OptionalDataSize;
  VOID* OptionalData;
  UINT64 ImageSize;
  VOID* Image;
  UINT32 ImageCrc;
  LoadOptionRecord* Next;
};

inline bool IsValidLoadOptionType(UINT64 type) {
  return type == LOAD_OPTION_TYPE_BOOT || type == LOAD_OPTION_TYPE_DRIVER;
}

// Characters of a "Boot####" or "Driver####" name buffer, terminator included.
constexpr UINTN kLoadOptionNameChars = 11;
// "Boot%04x" or "Driver%04x" of the number into `name` (kLoadOptionNameChars).
void LoadOptionVariableName(UINT64 type, UINT16 number, CHAR16 (&name)[kLoadOptionNameChars]);

// A new record (in no list) from the `size` bytes of a variable value.
// EFI_INVALID_PARAMETER for a null out, a size of 0, a type other than Boot
// or Driver, a value shorter than its 6-byte header, a description without a
// terminator inside the value, sizes that run past the value, or a path list
// that is malformed or holds no whole path; EFI_OUT_OF_RESOURCES without pool
// (nothing is left allocated).
EFI_STATUS ParseLoadOption(UINTN size, const VOID* bytes, UINT16 number, UINT64 type, LoadOptionRecord** record);

// Copies DescriptionSize bytes of `description`, FilePathListLength bytes of
// `filePath` and OptionalDataSize bytes of `optionalData` into new buffers
// of the record (a size of 0 leaves its field null); false when out of pool,
// with what was copied so far left in the record for FreeLoadOptionRecord.
bool CopyLoadOptionFields(LoadOptionRecord* record, const VOID* description, const VOID* filePath,
                          const VOID* optionalData);

// Builds ImageSize, Image and ImageCrc from the record's fields; instance
// ends of the path become entire ends in the image.
EFI_STATUS BuildLoadOptionImage(LoadOptionRecord* record);

// Frees the record with its description, path, optional data and image.
void FreeLoadOptionRecord(LoadOptionRecord* record);

// Number, type, attributes, path, description and optional data equal;
// ImageCrc is not compared.
bool LoadOptionsEqual(const LoadOptionRecord* a, const LoadOptionRecord* b);

}  // namespace bootmanager
