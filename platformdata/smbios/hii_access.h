// The HII database and string protocols, located once on first use.
#pragma once

#include "uefi/protocols/hii_database.h"
#include "uefi/protocols/hii_string.h"

namespace platformdata {

extern EFI_HII_DATABASE_PROTOCOL* mHiiDatabase;
extern EFI_HII_STRING_PROTOCOL* mHiiString;

// The located protocol; the LocateProtocol error, or EFI_DEVICE_ERROR when the
// platform answered with a null interface. A failed lookup is tried again next time.
EFI_STATUS LocateHiiDatabase(EFI_HII_DATABASE_PROTOCOL** database);
EFI_STATUS LocateHiiString(EFI_HII_STRING_PROTOCOL** strings);

}  // namespace platformdata
