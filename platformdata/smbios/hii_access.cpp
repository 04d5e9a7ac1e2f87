/*
 * Finds the two HII protocols through boot services and keeps each in its own global. Both public
 * functions go through Locate, which asks the firmware only while the global is still null.
 */
#include "smbios/hii_access.h"

#include "service_tables.h"

namespace platformdata {

EFI_HII_DATABASE_PROTOCOL* mHiiDatabase;
EFI_HII_STRING_PROTOCOL* mHiiString;

namespace {

template <typename Protocol>
EFI_STATUS Locate(const EFI_GUID& guid, Protocol** cached, Protocol** out) {
  // The cache is filled only after a usable answer, so an error leaves both it and the caller's
  // pointer untouched.
  if (*cached == nullptr) {
    VOID* interface = nullptr;
    EFI_STATUS status = gBS->LocateProtocol(&guid, nullptr, &interface);
    if (EFI_ERROR(status)) return status;
    if (interface == nullptr) return EFI_DEVICE_ERROR;
    *cached = static_cast<Protocol*>(interface);
  }
  *out = *cached;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS LocateHiiDatabase(EFI_HII_DATABASE_PROTOCOL** database) {
  return Locate(EFI_HII_DATABASE_PROTOCOL_GUID, &mHiiDatabase, database);
}

EFI_STATUS LocateHiiString(EFI_HII_STRING_PROTOCOL** strings) {
  return Locate(EFI_HII_STRING_PROTOCOL_GUID, &mHiiString, strings);
}

}  // namespace platformdata
