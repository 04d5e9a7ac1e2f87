// The Framework data hub protocol, its record header, and the data-record
// subclass header with the miscellaneous subclass's record numbers.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID EFI_DATA_HUB_PROTOCOL_GUID = {
    0xAE80D021, 0x618E, 0x11D4, {0xBC, 0x7D, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

// Data record classes.
constexpr UINT64 EFI_DATA_RECORD_CLASS_DEBUG = 0x0000000000000001ULL;
constexpr UINT64 EFI_DATA_RECORD_CLASS_ERROR = 0x0000000000000002ULL;
constexpr UINT64 EFI_DATA_RECORD_CLASS_DATA = 0x0000000000000004ULL;
constexpr UINT64 EFI_DATA_RECORD_CLASS_PROGRESS_CODE = 0x0000000000000008ULL;

constexpr UINT16 EFI_DATA_RECORD_HEADER_VERSION = 0x0100;

// What GetNextRecord hands out: this header, then the raw data as logged.
struct EFI_DATA_RECORD_HEADER {
  UINT16 Version;
  UINT16 HeaderSize;
  UINT32 RecordSize;  // header and data
  EFI_GUID DataRecordGuid;
  EFI_GUID ProducerName;
  UINT64 DataRecordClass;
  EFI_TIME LogTime;
  UINT64 LogMonotonicCount;
};
static_assert(sizeof(EFI_DATA_RECORD_HEADER) == 72);

struct EFI_DATA_HUB_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_DATA_HUB_LOG_DATA)(EFI_DATA_HUB_PROTOCOL* This, const EFI_GUID* DataRecordGuid,
                                                  const EFI_GUID* ProducerName, UINT64 DataRecordClass, VOID* RawData,
                                                  UINT32 RawDataSize);
// MonotonicCount 0 starts the walk; it is 0 again after the last record.
typedef EFI_STATUS(EFIAPI* EFI_DATA_HUB_GET_NEXT_RECORD)(EFI_DATA_HUB_PROTOCOL* This, UINT64* MonotonicCount,
                                                         EFI_EVENT* FilterDriver, EFI_DATA_RECORD_HEADER** Record);
typedef EFI_STATUS(EFIAPI* EFI_DATA_HUB_REGISTER_FILTER_DRIVER)(EFI_DATA_HUB_PROTOCOL* This, EFI_EVENT FilterEvent,
                                                                EFI_TPL FilterTpl, UINT64 FilterClass,
                                                                const EFI_GUID* FilterDataRecordGuid);
typedef EFI_STATUS(EFIAPI* EFI_DATA_HUB_UNREGISTER_FILTER_DRIVER)(EFI_DATA_HUB_PROTOCOL* This,
                                                                  EFI_EVENT FilterEvent);

struct EFI_DATA_HUB_PROTOCOL {
  EFI_DATA_HUB_LOG_DATA LogData;
  EFI_DATA_HUB_GET_NEXT_RECORD GetNextRecord;
  EFI_DATA_HUB_REGISTER_FILTER_DRIVER RegisterFilterDriver;
  EFI_DATA_HUB_UNREGISTER_FILTER_DRIVER UnregisterFilterDriver;
};

// Every subclass record starts with this header.
struct EFI_SUBCLASS_TYPE1_HEADER {
  UINT32 Version;
  UINT32 HeaderSize;
  UINT16 Instance;
  UINT16 SubInstance;
  UINT32 RecordType;
};
static_assert(sizeof(EFI_SUBCLASS_TYPE1_HEADER) == 16);

// The miscellaneous subclass: data record GUID, header version and the
// record numbers of the records this system logs.
inline constexpr EFI_GUID EFI_MISC_SUBCLASS_GUID = {
    0x772484B2, 0x7482, 0x4B91, {0x9F, 0x9A, 0xAD, 0x43, 0xF8, 0x1C, 0x58, 0x81}};
constexpr UINT32 EFI_MISC_SUBCLASS_VERSION = 0x0100;

constexpr UINT32 EFI_MISC_BIOS_VENDOR_RECORD_NUMBER = 2;
constexpr UINT32 EFI_MISC_SYSTEM_MANUFACTURER_RECORD_NUMBER = 3;
constexpr UINT32 EFI_MISC_BASE_BOARD_MANUFACTURER_RECORD_NUMBER = 4;
constexpr UINT32 EFI_MISC_CHASSIS_MANUFACTURER_RECORD_NUMBER = 5;
constexpr UINT32 EFI_MISC_PORT_INTERNAL_CONNECTOR_DESIGNATOR_RECORD_NUMBER = 6;
constexpr UINT32 EFI_MISC_SYSTEM_SLOT_DESIGNATION_RECORD_NUMBER = 7;
constexpr UINT32 EFI_MISC_ONBOARD_DEVICE_RECORD_NUMBER = 8;
constexpr UINT32 EFI_MISC_OEM_STRING_RECORD_NUMBER = 9;
constexpr UINT32 EFI_MISC_SYSTEM_OPTION_STRING_RECORD_NUMBER = 10;
constexpr UINT32 EFI_MISC_NUMBER_OF_INSTALLABLE_LANGUAGES_RECORD_NUMBER = 11;
constexpr UINT32 EFI_MISC_PORTABLE_BATTERY_RECORD_NUMBER = 16;
constexpr UINT32 EFI_MISC_BOOT_INFORMATION_STATUS_RECORD_NUMBER = 26;
