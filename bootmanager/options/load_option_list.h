// BootOptionList and DriverOptionList: every Boot#### and Driver#### option
// the boot manager knows, one LoadOptionRecord each, singly linked in
// insertion order (new records at the tail). Within one list each option
// number is held by at most one record, and a record in a list belongs to
// that list.
//
// Every operation that takes an option type answers EFI_INVALID_PARAMETER
// for a type other than LOAD_OPTION_TYPE_BOOT or LOAD_OPTION_TYPE_DRIVER.
#pragma once

#include "options/load_option.h"

namespace bootmanager {

extern LoadOptionRecord* BootOptionList;
extern LoadOptionRecord* DriverOptionList;

// Creates the option `number` from the caller's fields (the path as given,
// a multi-instance path allowed) and stores it, unless an equal option of
// that number is already in the list: then nothing changes. A different one
// is replaced (the new record goes to the tail). EFI_OUT_OF_RESOURCES when
// the record cannot be had, else EFI_SUCCESS; the variable write's status is
// not passed on. *record (when given) receives the new record when it was
// inserted, and null otherwise.
EFI_STATUS CreateLoadOption(UINT16 number, UINT64 type, UINT32 attributes, const CHAR16* description,
                            const EFI_DEVICE_PATH_PROTOCOL* devicePath, UINT32 optionalDataSize,
                            const VOID* optionalData, LoadOptionRecord** record);
// CreateLoadOption under the next free number of the type, which *number
// (when given) receives.
EFI_STATUS AddNewLoadOption(UINT16* number, UINT64 type, UINT32 attributes, const CHAR16* description,
                            const EFI_DEVICE_PATH_PROTOCOL* devicePath, UINT32 optionalDataSize,
                            const VOID* optionalData, LoadOptionRecord** record);
// One more than the highest number in the list of the type (0 for an empty
// list); gaps are never reused. EFI_OUT_OF_RESOURCES when 0xFFFE or 0xFFFF
// is in use.
EFI_STATUS FindFreeOptionNumber(UINT16* number, UINT64 type);

// Appends the record; EFI_ACCESS_DENIED, with nothing changed, when its
// number is already in the list.
EFI_STATUS InsertLoadOption(LoadOptionRecord* record);
// Unlinks and frees the list's record of the number and type that `record`
// names (which may be a record outside the list); EFI_NOT_FOUND when absent.
EFI_STATUS RemoveLoadOption(const LoadOptionRecord* record);
// Writes the record's Image to Boot#### or Driver#### (attributes 7) after
// refreshing the CRC of the first hotkey aimed at the number; the status of
// the write.
EFI_STATUS StoreLoadOption(const LoadOptionRecord* record);
// Deletes the variable Boot#### of the number.
void DeleteBootOptionVariable(UINT16 number);

EFI_STATUS FindLoadOption(UINT16 number, UINT64 type, LoadOptionRecord** record);
EFI_STATUS FindBootOption(UINT16 number, LoadOptionRecord** record);
EFI_STATUS FindDriverOption(UINT16 number, LoadOptionRecord** record);
// The first option of the type whose description and FilePath equal the
// given ones; *number (when given) receives its number.
EFI_STATUS FindOptionByDescriptionAndPath(const CHAR16* description, const EFI_DEVICE_PATH_PROTOCOL* devicePath,
                                          UINT64 type, UINT16* number);
// ImageCrc of the Boot option of that number; EFI_NOT_FOUND when there is none.
EFI_STATUS GetBootOptionCrc(UINT16 number, UINT32* crc);
// The first record of BootOptionList. Always EFI_SUCCESS (EFI_INVALID_PARAMETER for a null out).
EFI_STATUS GetBootOptionList(LoadOptionRecord** head);

// Loads and starts the image of the Driver option `number`, with its
// optional data as load options. EFI_NOT_FOUND for an unknown number,
// EFI_CRC_ERROR when `crc` is not the option's ImageCrc (nothing is
// connected or loaded then), else the status of LoadImage or StartImage.
EFI_STATUS StartDriverOptionImage(UINT16 number, UINT32 crc);

}  // namespace bootmanager
