/*
 * Sends one error status code through the runtime status-code protocol, with the failing status
 * packed behind a data header in a stack buffer.
 */
#include "start_failure.h"

#include "memory.h"
#include "service_tables.h"
#include "uefi/protocols/status_code.h"

namespace platformdata {
namespace {

constexpr EFI_STATUS_CODE_TYPE kErrorMajor = 0x80000000;
constexpr EFI_STATUS_CODE_VALUE kSoftwareDxeBootServiceDriver = 0x03050000;
constexpr EFI_STATUS_CODE_VALUE kStartError = 0x00000009;

// Extended data that carries an EFI_STATUS.
constexpr EFI_GUID kStatusCodeSpecificDataGuid = {
    0x335984BD, 0xE805, 0x409A, {0xB8, 0xF8, 0xD2, 0x7E, 0xCE, 0x5F, 0xF7, 0xA6}};

// The header, then the status right behind it (at HeaderSize, unaligned).
struct FailureData {
  // The header takes 20 bytes, so an 8-byte status starts at offset 20. As a struct member it
  // would be padded to offset 24, away from where HeaderSize points.
  alignas(8) UINT8 bytes[sizeof(EFI_STATUS_CODE_DATA) + sizeof(EFI_STATUS)];
};

}  // namespace

void ReportStartFailure(EFI_STATUS failure) {
  VOID* interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, nullptr, &interface)) ||
      interface == nullptr)
    return;
  FailureData data = {};
  // The second field is the size of the payload alone, without the header.
  EFI_STATUS_CODE_DATA header = {sizeof(EFI_STATUS_CODE_DATA), sizeof(EFI_STATUS), kStatusCodeSpecificDataGuid};
  CopyMem(data.bytes, &header, sizeof header);
  CopyMem(data.bytes + sizeof header, &failure, sizeof failure);
  // The extended data lives on this stack frame, so its pointer is good only during the call.
  static_cast<EFI_STATUS_CODE_RUNTIME_PROTOCOL*>(interface)->ReportStatusCode(
      EFI_ERROR_CODE | kErrorMajor, kSoftwareDxeBootServiceDriver | kStartError, 0, nullptr,
      reinterpret_cast<const EFI_STATUS_CODE_DATA*>(data.bytes));
}

}  // namespace platformdata
