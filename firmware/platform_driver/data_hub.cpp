/*
 * Keeps logged records in a singly linked list and hands them out by their monotonic count.
 * LogData copies the caller's data behind a header in one pool block, gives it the next count and
 * appends it at the tail. GetNextRecord finds the record whose count the caller holds and gives
 * back the count of the one after it. Nodes are not freed or moved here, so readers get pointers
 * into the list itself.
 */
#include "data_hub.h"

#include "services.h"
#include "uefi/framework/data_hub.h"

namespace ovmfplatform {
namespace {

// Header has to stay the last member, since LogData allocates the raw data directly behind it in
// the same block.
struct RecordNode {
  RecordNode* Next;
  EFI_DATA_RECORD_HEADER Header;  // the raw data follows
};

constinit RecordNode* mFirstRecord = nullptr;
constinit RecordNode* mLastRecord = nullptr;
constinit UINT64 mNextMonotonicCount = 1;  // 0 names the start of a walk
constinit EFI_HANDLE mDataHubHandle = nullptr;

EFI_STATUS EFIAPI LogData(EFI_DATA_HUB_PROTOCOL*, const EFI_GUID* DataRecordGuid, const EFI_GUID* ProducerName,
                          UINT64 DataRecordClass, VOID* RawData, UINT32 RawDataSize) {
  if (DataRecordGuid == nullptr || ProducerName == nullptr || (RawData == nullptr && RawDataSize != 0))
    return EFI_INVALID_PARAMETER;
  // The record size is a UINT32 of header and data together.
  if (RawDataSize > 0xFFFFFFFFu - sizeof(EFI_DATA_RECORD_HEADER)) return EFI_INVALID_PARAMETER;
  VOID* memory = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(EfiBootServicesData, sizeof(RecordNode) + RawDataSize, &memory)))
    return EFI_OUT_OF_RESOURCES;
  auto* node = static_cast<RecordNode*>(memory);
  node->Next = nullptr;
  node->Header = {};
  node->Header.Version = EFI_DATA_RECORD_HEADER_VERSION;
  node->Header.HeaderSize = sizeof(EFI_DATA_RECORD_HEADER);
  node->Header.RecordSize = static_cast<UINT32>(sizeof(EFI_DATA_RECORD_HEADER) + RawDataSize);
  node->Header.DataRecordGuid = *DataRecordGuid;
  node->Header.ProducerName = *ProducerName;
  node->Header.DataRecordClass = DataRecordClass;
  // Taken only after the allocation has succeeded, so a failed call leaves no gap in the counts.
  node->Header.LogMonotonicCount = mNextMonotonicCount++;
  // One header past the start of Header is the first byte of the raw data.
  if (RawDataSize != 0) gBS->CopyMem(&node->Header + 1, RawData, RawDataSize);
  // The two list pointers are null together, before the first record.
  if (mLastRecord == nullptr) {
    mFirstRecord = node;
  } else {
    mLastRecord->Next = node;
  }
  mLastRecord = node;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextRecord(EFI_DATA_HUB_PROTOCOL*, UINT64* MonotonicCount, EFI_EVENT* FilterDriver,
                                EFI_DATA_RECORD_HEADER** Record) {
  if (MonotonicCount == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  if (FilterDriver != nullptr && *FilterDriver != nullptr) return EFI_UNSUPPORTED;
  RecordNode* node = mFirstRecord;
  // With records 1, 2 and 3, a caller that starts with 0 gets record 1 and the count 2, then
  // record 2 and 3, then record 3 and 0.
  while (node != nullptr && *MonotonicCount != 0 && node->Header.LogMonotonicCount != *MonotonicCount)
    node = node->Next;
  // Reached with an empty list or a count that no record has.
  if (node == nullptr) return EFI_NOT_FOUND;
  *Record = &node->Header;
  *MonotonicCount = node->Next == nullptr ? 0 : node->Next->Header.LogMonotonicCount;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterFilterDriver(EFI_DATA_HUB_PROTOCOL*, EFI_EVENT, EFI_TPL, UINT64, const EFI_GUID*) {
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UnregisterFilterDriver(EFI_DATA_HUB_PROTOCOL*, EFI_EVENT) { return EFI_NOT_FOUND; }

constinit EFI_DATA_HUB_PROTOCOL mDataHub = {LogData, GetNextRecord, RegisterFilterDriver, UnregisterFilterDriver};

}  // namespace

EFI_STATUS InstallDataHub() {
  return gBS->InstallProtocolInterface(&mDataHubHandle, &EFI_DATA_HUB_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &mDataHub);
}

}  // namespace ovmfplatform
