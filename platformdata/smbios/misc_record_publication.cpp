/*
 * Walks the record table and hands each row to the data hub, building header and body in one
 * reused buffer. Rows without a handler are logged once as stored; for the others the handler is
 * called repeatedly, and each answer of 1 logs the body as it then stands. PublishMiscRecords
 * first makes sure that the data hub, the HII database and the string handle exist.
 */
#include "smbios/misc_record_publication.h"

#include "memory.h"
#include "service_tables.h"
#include "smbios/hii_access.h"
#include "smbios/smbios_strings.h"
#include "smbios/string_package.h"

namespace platformdata {
namespace {

void Log(EFI_DATA_HUB_PROTOCOL* dataHub, UINT8* record, UINT32 bodySize) {
  dataHub->LogData(dataHub, &EFI_MISC_SUBCLASS_GUID, &SMBIOS_STRING_PACKAGE_LIST_GUID, EFI_DATA_RECORD_CLASS_DATA,
                   record, static_cast<UINT32>(sizeof(EFI_SUBCLASS_TYPE1_HEADER) + bodySize));
}

}  // namespace

EFI_STATUS LogMiscRecordRows(EFI_DATA_HUB_PROTOCOL* dataHub, MISC_RECORD_ROW* rows, UINTN count) {
  constexpr UINTN kRecordSize = sizeof(EFI_SUBCLASS_TYPE1_HEADER) + kMiscRecordBodyCapacity;
  auto record = AllocateOwned<UINT8>(kRecordSize);
  if (!record) return EFI_OUT_OF_RESOURCES;
  auto* header = reinterpret_cast<EFI_SUBCLASS_TYPE1_HEADER*>(record.Get());
  UINT8* body = record.Get() + sizeof(EFI_SUBCLASS_TYPE1_HEADER);
  header->Version = EFI_MISC_SUBCLASS_VERSION;
  header->HeaderSize = sizeof(EFI_SUBCLASS_TYPE1_HEADER);
  header->Instance = 0;
  for (UINTN i = 0; i < count; ++i) {
    MISC_RECORD_ROW& row = rows[i];
    // Testing `i` first keeps `rows[i - 1]` inside the array. Instance starts at 0, so the first
    // row gets 1.
    if (i == 0 || row.RecordNumber != rows[i - 1].RecordNumber) {
      ++header->Instance;
      header->SubInstance = 1;
    } else {
      ++header->SubInstance;
    }
    header->RecordType = row.RecordNumber;
    // Only a body that fits the record buffer is copied or logged.
    if (row.Size > kMiscRecordBodyCapacity) continue;
    // Clears the previous row's bytes over the full capacity, so whatever a handler does not fill
    // beyond the stored body reads as zero.
    ZeroMem(body, kMiscRecordBodyCapacity);
    if (row.Data != nullptr) CopyMem(body, row.Data, row.Size);

    if (row.Handler == nullptr) {
      Log(dataHub, record.Get(), row.Size);
      continue;
    }
    UINT8 log = 0;
    // An error or a 0 ends this row only. The handler gets the address of the table's own Size, so
    // a change persists after the call, and the size is checked again before logging.
    while (!EFI_ERROR(row.Handler(row.RecordNumber, &row.Size, body, &log)) && log == 1) {
      if (row.Size > kMiscRecordBodyCapacity) break;
      Log(dataHub, record.Get(), row.Size);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PublishMiscRecords() {
  VOID* dataHub = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&EFI_DATA_HUB_PROTOCOL_GUID, nullptr, &dataHub);
  if (EFI_ERROR(status)) return status;
  if (dataHub == nullptr) return EFI_DEVICE_ERROR;
  EFI_HII_DATABASE_PROTOCOL* database = nullptr;
  status = LocateHiiDatabase(&database);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  status = GetSmbiosStringHandle(&handle);
  if (EFI_ERROR(status)) return status;
  return LogMiscRecordRows(static_cast<EFI_DATA_HUB_PROTOCOL*>(dataHub), MiscRecordTable, MiscRecordTableCount);
}

}  // namespace platformdata
