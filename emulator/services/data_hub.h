// The Framework data hub of the emulated platform: it keeps every record
// logged, in order, each behind its EFI_DATA_RECORD_HEADER, and hands them
// out through GetNextRecord; filter drivers' events are signalled for the
// records of their class (and data record GUID, when they gave one).
#pragma once

#include <memory>
#include <vector>

#include "uefi/framework/data_hub.h"

namespace emulator {

struct DataHubRecord {
  std::vector<UINT8> bytes;  // EFI_DATA_RECORD_HEADER, then the data as logged

  const EFI_DATA_RECORD_HEADER& Header() const { return *reinterpret_cast<const EFI_DATA_RECORD_HEADER*>(bytes.data()); }
  const UINT8* Data() const { return bytes.data() + sizeof(EFI_DATA_RECORD_HEADER); }
  size_t DataSize() const { return bytes.size() - sizeof(EFI_DATA_RECORD_HEADER); }
};

class DataHub {
 public:
  DataHub();
  DataHub(const DataHub&) = delete;
  DataHub& operator=(const DataHub&) = delete;

  EFI_STATUS Install();
  EFI_DATA_HUB_PROTOCOL* Protocol() { return &instance_.protocol; }
  static DataHub& From(const EFI_DATA_HUB_PROTOCOL* protocol);

  const std::vector<std::unique_ptr<DataHubRecord>>& Records() const { return records_; }

  // The Framework services, with their parameters and answers.
  EFI_STATUS LogData(const EFI_GUID* record_guid, const EFI_GUID* producer, UINT64 record_class, const VOID* data,
                     UINT32 size);
  EFI_STATUS GetNextRecord(UINT64* monotonic_count, EFI_EVENT* filter, EFI_DATA_RECORD_HEADER** record);
  EFI_STATUS RegisterFilterDriver(EFI_EVENT event, EFI_TPL tpl, UINT64 filter_class, const EFI_GUID* record_guid);
  EFI_STATUS UnregisterFilterDriver(EFI_EVENT event);

 private:
  struct Instance {
    EFI_DATA_HUB_PROTOCOL protocol;
    DataHub* owner;
  };
  struct Filter {
    EFI_EVENT event;
    UINT64 record_class;
    bool any_guid;
    EFI_GUID record_guid;
    UINT64 last_read = 0;  // monotonic count of the last record handed to this filter
  };
  bool Accepts(const Filter& filter, const DataHubRecord& record) const;

  Instance instance_;
  EFI_HANDLE protocol_handle_ = nullptr;
  std::vector<std::unique_ptr<DataHubRecord>> records_;
  std::vector<Filter> filters_;
  UINT64 next_count_ = 1;
};

}  // namespace emulator
