// The Framework firmware volume protocol, the pre-PI form of
// EFI_FIRMWARE_VOLUME2_PROTOCOL: the same members up to ParentHandle, with
// the same file, section and attribute types.
#pragma once

#include "uefi/protocols/firmware_volume2.h"

// Declares the older volume interface on top of the types of firmware_volume2.h, so that file
// types, attributes and section types can be handled alike for both protocols. A caller lists
// files with GetNextFile and passes a name GUID it returns to ReadFile or ReadSection. The two
// protocols have separate GUIDs and This types, so an interface must be used through the structure
// that matches the GUID it was found under.
inline constexpr EFI_GUID EFI_FIRMWARE_VOLUME_PROTOCOL_GUID = {
    0x389F751F, 0x1838, 0x4388, {0x83, 0x90, 0xCD, 0x81, 0x54, 0xBD, 0x27, 0xF8}};

typedef UINT64 FRAMEWORK_EFI_FV_ATTRIBUTES;
typedef UINT32 FRAMEWORK_EFI_FV_WRITE_POLICY;

struct FRAMEWORK_EFI_FV_WRITE_FILE_DATA {
  EFI_GUID* NameGuid;
  EFI_FV_FILETYPE Type;
  EFI_FV_FILE_ATTRIBUTES FileAttributes;
  VOID* Buffer;
  UINT32 BufferSize;
};

struct EFI_FIRMWARE_VOLUME_PROTOCOL;

typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_FV_GET_ATTRIBUTES)(EFI_FIRMWARE_VOLUME_PROTOCOL* This,
                                                            FRAMEWORK_EFI_FV_ATTRIBUTES* Attributes);
// Attributes goes in as the requested settings and comes back as the volume's resulting ones.
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_FV_SET_ATTRIBUTES)(EFI_FIRMWARE_VOLUME_PROTOCOL* This,
                                                            FRAMEWORK_EFI_FV_ATTRIBUTES* Attributes);
// *Buffer null: the data is returned in a pool buffer the caller frees.
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_FV_READ_FILE)(EFI_FIRMWARE_VOLUME_PROTOCOL* This, const EFI_GUID* NameGuid,
                                                       VOID** Buffer, UINTN* BufferSize, EFI_FV_FILETYPE* FoundType,
                                                       EFI_FV_FILE_ATTRIBUTES* FileAttributes,
                                                       UINT32* AuthenticationStatus);
// SectionInstance counts from 0 among the sections of SectionType in the file.
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_FV_READ_SECTION)(EFI_FIRMWARE_VOLUME_PROTOCOL* This,
                                                          const EFI_GUID* NameGuid, EFI_SECTION_TYPE SectionType,
                                                          UINTN SectionInstance, VOID** Buffer, UINTN* BufferSize,
                                                          UINT32* AuthenticationStatus);
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_FV_WRITE_FILE)(EFI_FIRMWARE_VOLUME_PROTOCOL* This, UINT32 NumberOfFiles,
                                                        FRAMEWORK_EFI_FV_WRITE_POLICY WritePolicy,
                                                        FRAMEWORK_EFI_FV_WRITE_FILE_DATA* FileData);
// Key points to KeySize bytes owned by the caller, zeroed before the first call and handed back
// untouched so that the walk can resume. FileType is a filter on input and the type found on
// output.
typedef EFI_STATUS(EFIAPI* FRAMEWORK_EFI_FV_GET_NEXT_FILE)(EFI_FIRMWARE_VOLUME_PROTOCOL* This, VOID* Key,
                                                           EFI_FV_FILETYPE* FileType, EFI_GUID* NameGuid,
                                                           EFI_FV_FILE_ATTRIBUTES* Attributes, UINTN* Size);

struct EFI_FIRMWARE_VOLUME_PROTOCOL {
  FRAMEWORK_EFI_FV_GET_ATTRIBUTES GetVolumeAttributes;
  FRAMEWORK_EFI_FV_SET_ATTRIBUTES SetVolumeAttributes;
  FRAMEWORK_EFI_FV_READ_FILE ReadFile;
  FRAMEWORK_EFI_FV_READ_SECTION ReadSection;
  FRAMEWORK_EFI_FV_WRITE_FILE WriteFile;
  FRAMEWORK_EFI_FV_GET_NEXT_FILE GetNextFile;
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
};
// Three pointers precede ReadSection in both structures; a member added or dropped before it in
// just one of them stops the build here.
static_assert(offsetof(EFI_FIRMWARE_VOLUME_PROTOCOL, ReadSection) == offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection));
