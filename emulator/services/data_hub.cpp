/*
 * Stores logged records and hands them to readers, either by count or through a registered filter.
 * The protocol entries reject a null This, find the hub behind it and forward to the method of the
 * same purpose. Logging appends a record with a rising monotonic count and then signals the
 * matching filters; reading walks the same list and remembers per filter how far it got. Both
 * sides use one matching rule, so a filter is signalled for the same records it can read.
 */
#include "emulator/services/data_hub.h"

#include <cstring>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

EFI_STATUS EFIAPI LogDataEntry(EFI_DATA_HUB_PROTOCOL* This, const EFI_GUID* record_guid, const EFI_GUID* producer,
                               UINT64 record_class, VOID* data, UINT32 size) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return DataHub::From(This).LogData(record_guid, producer, record_class, data, size);
}
EFI_STATUS EFIAPI GetNextRecordEntry(EFI_DATA_HUB_PROTOCOL* This, UINT64* count, EFI_EVENT* filter,
                                     EFI_DATA_RECORD_HEADER** record) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return DataHub::From(This).GetNextRecord(count, filter, record);
}
EFI_STATUS EFIAPI RegisterFilterDriverEntry(EFI_DATA_HUB_PROTOCOL* This, EFI_EVENT event, EFI_TPL tpl,
                                            UINT64 filter_class, const EFI_GUID* record_guid) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return DataHub::From(This).RegisterFilterDriver(event, tpl, filter_class, record_guid);
}
EFI_STATUS EFIAPI UnregisterFilterDriverEntry(EFI_DATA_HUB_PROTOCOL* This, EFI_EVENT event) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return DataHub::From(This).UnregisterFilterDriver(event);
}

}  // namespace

DataHub::DataHub() {
  instance_.protocol = {LogDataEntry, GetNextRecordEntry, RegisterFilterDriverEntry, UnregisterFilterDriverEntry};
  instance_.owner = this;
}

DataHub& DataHub::From(const EFI_DATA_HUB_PROTOCOL* protocol) {
  // The cast below is valid only while protocol sits at the start of Instance.
  static_assert(offsetof(Instance, protocol) == 0);
  return *reinterpret_cast<const Instance*>(protocol)->owner;
}

EFI_STATUS DataHub::Install() {
  return Platform::Current().BootServices()->InstallProtocolInterface(
      &protocol_handle_, &EFI_DATA_HUB_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &instance_.protocol);
}

bool DataHub::Accepts(const Filter& filter, const DataHubRecord& record) const {
  const EFI_DATA_RECORD_HEADER& header = record.Header();
  // Classes are bit masks and one shared bit is enough: filter 0x6 accepts record class 0x4. A
  // filter class of 0 matches nothing.
  return (header.DataRecordClass & filter.record_class) != 0 &&
         (filter.any_guid || header.DataRecordGuid == filter.record_guid);
}

EFI_STATUS DataHub::LogData(const EFI_GUID* record_guid, const EFI_GUID* producer, UINT64 record_class,
                            const VOID* data, UINT32 size) {
  if (record_guid == nullptr || producer == nullptr || (data == nullptr && size != 0)) return EFI_INVALID_PARAMETER;
  // Each record has its own allocation, so header pointers given out by GetNextRecord stay valid
  // when records_ grows.
  auto record = std::make_unique<DataHubRecord>();
  record->bytes.resize(sizeof(EFI_DATA_RECORD_HEADER) + size);
  EFI_DATA_RECORD_HEADER header{};
  header.Version = EFI_DATA_RECORD_HEADER_VERSION;
  header.HeaderSize = sizeof(EFI_DATA_RECORD_HEADER);
  // RecordSize includes the header: 10 bytes of data give HeaderSize + 10.
  header.RecordSize = static_cast<UINT32>(record->bytes.size());
  header.DataRecordGuid = *record_guid;
  header.ProducerName = *producer;
  header.DataRecordClass = record_class;
  // Counts start at 1, which leaves 0 free to mean "from the start" in GetNextRecord and "nothing
  // read yet" in last_read.
  header.LogMonotonicCount = next_count_++;
  std::memcpy(record->bytes.data(), &header, sizeof header);
  if (size != 0) std::memcpy(record->bytes.data() + sizeof header, data, size);
  records_.push_back(std::move(record));
  EFI_BOOT_SERVICES* bs = Platform::Current().BootServices();
  // The record is already stored at this point, so a driver that answers the event can fetch it.
  for (const Filter& filter : filters_)
    if (Accepts(filter, *records_.back())) bs->SignalEvent(filter.event);
  return EFI_SUCCESS;
}

// A count of 0 starts at the first record; the count that comes back names
// the next one, 0 after the last. With a filter event, only the records of
// that filter that it has not yet been handed are seen.
EFI_STATUS DataHub::GetNextRecord(UINT64* monotonic_count, EFI_EVENT* filter_event,
                                  EFI_DATA_RECORD_HEADER** record) {
  if (monotonic_count == nullptr || record == nullptr) return EFI_INVALID_PARAMETER;
  Filter* filter = nullptr;
  if (filter_event != nullptr) {
    for (Filter& f : filters_)
      if (f.event == *filter_event) filter = &f;
    // An event that was never registered is an error, not a read without a filter.
    if (filter == nullptr) return EFI_INVALID_PARAMETER;
  }
  UINT64 from = *monotonic_count;
  // A filter resumes after its last record: last_read 3 gives from = 4. A nonzero count is used as
  // given, with or without a filter.
  if (from == 0 && filter != nullptr) from = filter->last_read + 1;
  auto visible = [&](const DataHubRecord& r) {
    return r.Header().LogMonotonicCount >= from && (filter == nullptr || Accepts(*filter, r));
  };
  // Records lie in rising count order, so the first visible one is also the lowest.
  size_t at = 0;
  while (at < records_.size() && !visible(*records_[at])) ++at;
  if (at == records_.size()) return EFI_NOT_FOUND;
  DataHubRecord& found = *records_[at];
  *record = reinterpret_cast<EFI_DATA_RECORD_HEADER*>(found.bytes.data());
  if (filter != nullptr) filter->last_read = found.Header().LogMonotonicCount;
  *monotonic_count = 0;
  // Looks ahead for the next count to return. With records 1, 2 and 3 and a filter that accepts 1
  // and 3, the first call yields 1 and count 3, the second yields 3 and count 0, and a third
  // yields EFI_NOT_FOUND. Without a filter, count 0 would start over at record 1, so the reader
  // has to stop on it.
  for (size_t next = at + 1; next < records_.size(); ++next) {
    if (filter == nullptr || Accepts(*filter, *records_[next])) {
      *monotonic_count = records_[next]->Header().LogMonotonicCount;
      break;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS DataHub::RegisterFilterDriver(EFI_EVENT event, EFI_TPL, UINT64 filter_class, const EFI_GUID* record_guid) {
  if (event == nullptr) return EFI_INVALID_PARAMETER;
  // The event is the filter's key in reading and unregistering, so it may appear only once.
  for (const Filter& f : filters_)
    if (f.event == event) return EFI_ALREADY_STARTED;
  // last_read starts at 0, so a new filter also sees matching records logged before it registered.
  filters_.push_back({event, filter_class, record_guid == nullptr, record_guid != nullptr ? *record_guid : EFI_GUID{}});
  return EFI_SUCCESS;
}

EFI_STATUS DataHub::UnregisterFilterDriver(EFI_EVENT event) {
  const auto before = filters_.size();
  std::erase_if(filters_, [&](const Filter& f) { return f.event == event; });
  return filters_.size() != before ? EFI_SUCCESS : EFI_NOT_FOUND;
}

}  // namespace emulator
