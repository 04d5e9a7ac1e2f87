/*
 * Receives status codes from booting code and keeps a copy of each with its arrival time. The
 * protocol member gets no interface pointer, so the static entry point finds its object through
 * live_listener, which the constructor sets and the destructor clears.
 */
#include "emulator/hooks/status_code_listener.h"

#include <cstdio>
#include <stdexcept>

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"

namespace emulator {
namespace {

StatusCodeListener* live_listener = nullptr;

// The extended data's header names its own size and the size of the data
// behind it; more than this is not believed.
constexpr size_t kMaxExtendedData = 0x10000;

}  // namespace

StatusCodeListener::StatusCodeListener() : platform_(Platform::CurrentOrNull()) {
  if (platform_ == nullptr) throw std::logic_error("a status-code listener needs an emulated platform");
  if (live_listener != nullptr) throw std::logic_error("the platform has a status-code service already");
  protocol_.ReportStatusCode = ReportEntry;
  if (EFI_ERROR(platform_->Handles().InstallProtocolInterface(
          &handle_, &EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &protocol_)))
    throw std::logic_error("the status-code listener could not be installed");
  // Set only after the installation succeeded: a constructor that throws runs no destructor, and
  // would leave a dangling pointer here.
  live_listener = this;
}

StatusCodeListener::~StatusCodeListener() {
  // Another platform may be current by now; the handle belongs to the one the constructor saw.
  if (Platform::CurrentOrNull() == platform_ && platform_->Handles().IsValid(handle_))
    platform_->Handles().UninstallProtocolInterface(handle_, &EFI_STATUS_CODE_RUNTIME_PROTOCOL_GUID,
                                                    &protocol_);
  live_listener = nullptr;
}

EFI_STATUS EFIAPI StatusCodeListener::ReportEntry(EFI_STATUS_CODE_TYPE Type, EFI_STATUS_CODE_VALUE Value,
                                                  UINT32 Instance, const EFI_GUID* CallerId,
                                                  const EFI_STATUS_CODE_DATA* Data) noexcept {
  if (live_listener == nullptr) return EFI_UNSUPPORTED;
  return live_listener->Report(Type, Value, Instance, CallerId, Data);
}

EFI_STATUS StatusCodeListener::Report(EFI_STATUS_CODE_TYPE type, EFI_STATUS_CODE_VALUE value, UINT32 instance,
                                      const EFI_GUID* caller, const EFI_STATUS_CODE_DATA* data) {
  StatusCodeReport report{type, value, instance, std::nullopt, {}, platform_->Clock().Now()};
  if (caller != nullptr) report.caller_id = *caller;
  if (data != nullptr) {
    // HeaderSize counts the header alone and Size the data behind it: a 20-byte header with 4
    // bytes of data gives 24 bytes to copy.
    const size_t size = static_cast<size_t>(data->HeaderSize) + data->Size;
    // A header shorter than the structure or a total above the limit drops only the data; the
    // report itself is still kept.
    if (size <= kMaxExtendedData && data->HeaderSize >= sizeof(EFI_STATUS_CODE_DATA)) {
      const auto* first = reinterpret_cast<const UINT8*>(data);
      report.data.assign(first, first + size);
    }
  }
  char text[80];
  // The longest possible text has 52 characters, so the buffer does not cut it.
  std::snprintf(text, sizeof(text), "type 0x%08X value 0x%08X instance %u", type, value, instance);
  AppendBootLog("status-code", text);
  reports_.push_back(std::move(report));
  return answer_;
}

}  // namespace emulator
