// The table of miscellaneous-subclass data records logged to the data hub.
#pragma once

#include "uefi/base_types.h"

namespace platformdata {

// Completes the record body before it is logged. Each handler alternates: the
// call that finds its flag clear completes the body, sets the flag and answers
// *Log = 1; the next clears the flag and answers 0. So each row is logged once.
typedef EFI_STATUS(EFIAPI* MISC_RECORD_HANDLER)(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log);

struct MISC_RECORD_ROW {
  UINT16 RecordNumber;
  UINT32 Size;                  // body bytes; a handler may change it
  const UINT8* Data;            // null: the body is zero-filled
  MISC_RECORD_HANDLER Handler;  // null: logged as stored
};

// Room for a record body: the largest row and what handlers add to theirs.
constexpr UINTN kMiscRecordBodyCapacity = 128;

constexpr UINTN MiscRecordTableCount = 41;
extern MISC_RECORD_ROW MiscRecordTable[MiscRecordTableCount];

}  // namespace platformdata
