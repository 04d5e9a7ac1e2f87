/*
 * Ties the emulated services into one platform, of which a process has at most one at a time,
 * reachable through Current(). Construction fills the service tables and arms the virtual time
 * limit. ServiceCall counts calls and moves the virtual clock, so a boot that never finishes runs
 * into a limit. Limits, watchdog expiry and ExitBootServices finish a boot through EndBoot, and
 * RecordBootEnd logs the outcome and drops the work in progress.
 */
#include "emulator/core/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "emulator/core/crc32.h"
#include "emulator/core/guid.h"
#include "emulator/core/service_tables.h"

namespace emulator {
namespace {

Platform* current_platform = nullptr;
UINT64 next_serial = 1;

CHAR16 kFirmwareVendor[] = u"Emulated PI Platform";

}  // namespace

// The DXE core is an image like any other: its handle is the agent of
// HandleProtocol and the parent of the drivers it dispatches. It is the
// first handle, created before the dispatcher that needs it.
EFI_HANDLE Platform::CreateCoreImage(Platform* platform) {
  // Checked before anything is touched, so a refused second platform leaves the first one current.
  // The images_ and handles_ members must already be constructed here.
  if (current_platform != nullptr) throw std::logic_error("an emulated platform already exists");
  current_platform = platform;
  EFI_HANDLE core = platform->images_.CreateBuiltinImage("DxeCore", ImageKind::BootServiceDriver);
  platform->handles_.SetCoreImageHandle(core);
  return core;
}

Platform::Platform() : serial_(next_serial++) {
  images_.SetMaxStarts(limits_.max_image_starts);
  BuildTables();
  ArmTimeLimit();
}

Platform::~Platform() {
  if (current_platform == this) current_platform = nullptr;
}

// Aborts rather than throws when there is no platform; callers that can cope with that use
// CurrentOrNull.
Platform& Platform::Current() {
  if (current_platform == nullptr) {
    std::fprintf(stderr, "emulator: a boot service was called with no emulated platform\n");
    std::abort();
  }
  return *current_platform;
}

Platform* Platform::CurrentOrNull() { return current_platform; }

void Platform::BuildTables() {
  FillBootServices(&boot_services_);
  FillDxeServices(&dxe_services_);

  system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  // The major revision sits in the upper half and the minor in the lower: 2.70 is 0x00020046.
  system_table_.Hdr.Revision = (2 << 16) | 70;
  system_table_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  system_table_.FirmwareVendor = kFirmwareVendor;
  system_table_.FirmwareRevision = 0x00010000;
  system_table_.RuntimeServices = DefaultRuntimeServices();
  system_table_.BootServices = &boot_services_;

  // These first entries go straight into the vector, so no event group is signalled for them.
  configuration_.push_back({EFI_HOB_LIST_GUID, hobs_.Data()});
  configuration_.push_back({DXE_SERVICES_TABLE_GUID, &dxe_services_});
  PublishConfigurationTable();
}

// Must run after every change to configuration_: adding an entry can move the vector's storage,
// which would leave the system table with a dangling pointer. The CRC comes last because it has to
// cover the new count and pointer.
void Platform::PublishConfigurationTable() {
  system_table_.NumberOfTableEntries = configuration_.size();
  system_table_.ConfigurationTable = configuration_.empty() ? nullptr : configuration_.data();
  RefreshSystemTableCrc();
}

void Platform::RefreshSystemTableCrc() { UpdateTableHeaderCrc(&system_table_.Hdr); }

void Platform::SetRuntimeServices(EFI_RUNTIME_SERVICES* runtime) {
  system_table_.RuntimeServices = runtime != nullptr ? runtime : DefaultRuntimeServices();
  RefreshSystemTableCrc();
}

// A null table removes the entry, a known GUID has its pointer replaced, and a new GUID is
// appended. Removing an absent GUID returns before anything is published or signalled.
EFI_STATUS Platform::InstallConfigurationTable(const EFI_GUID* guid, VOID* table) {
  if (guid == nullptr) return EFI_INVALID_PARAMETER;
  auto it = configuration_.begin();
  while (it != configuration_.end() && !(it->VendorGuid == *guid)) ++it;
  if (table == nullptr) {
    if (it == configuration_.end()) return EFI_NOT_FOUND;
    configuration_.erase(it);
  } else if (it != configuration_.end()) {
    it->VendorTable = table;
  } else {
    configuration_.push_back({*guid, table});
  }
  PublishConfigurationTable();
  // Signalled after publishing, so that handlers find the system table already up to date.
  events_.SignalGroup(*guid);
  return EFI_SUCCESS;
}

VOID* Platform::ConfigurationTable(const EFI_GUID& guid) const {
  for (const auto& entry : configuration_)
    if (entry.VendorGuid == guid) return entry.VendorTable;
  return nullptr;
}

// The deadline is an absolute virtual time, so arming again through SetLimits does not grant a
// fresh period. The old alarm is cancelled first, or it would still end the boot at the old limit.
void Platform::ArmTimeLimit() {
  if (time_limit_alarm_ != 0) clock_.Cancel(time_limit_alarm_);
  time_limit_alarm_ = clock_.At(limits_.max_time, [] {
    EndBoot({.reason = BootEndReason::Hang, .details = "virtual time limit reached"});
  });
}

void Platform::SetLimits(const PlatformLimits& limits) {
  limits_ = limits;
  images_.SetMaxStarts(limits.max_image_starts);
  ArmTimeLimit();
}

void Platform::ServiceCall(std::string_view name) {
  counters_.Count(name);
  // The limit itself is allowed: with a limit of 100, call 101 ends the boot.
  if (++service_calls_ > limits_.max_service_calls)
    EndBoot({.reason = BootEndReason::Hang, .details = "service-call limit reached"});
  // Time passes with each call, so a loop that only polls services still moves towards the
  // deadlines.
  clock_.Advance(kServiceCallTicks);
}

// Each call replaces the previous timer, and a timeout of 0 leaves none armed.
EFI_STATUS Platform::SetWatchdogTimer(UINTN timeout_seconds, UINT64 code) {
  if (watchdog_alarm_ != 0) clock_.Cancel(watchdog_alarm_);
  watchdog_alarm_ = 0;
  if (timeout_seconds == 0) {
    log_.Append("watchdog", "disabled");
    return EFI_SUCCESS;
  }
  // Far beyond any time limit; keeps the deadline from overflowing.
  UINT64 seconds = timeout_seconds > (UINT64{1} << 32) ? (UINT64{1} << 32) : timeout_seconds;
  log_.Append("watchdog", "armed for " + std::to_string(seconds) + " s, code " + std::to_string(code));
  watchdog_alarm_ = clock_.After(seconds * kTicksPerSecond, [this, code] {
    // Forgets the alarm that has just fired, so a later SetWatchdogTimer does not try to cancel
    // it.
    watchdog_alarm_ = 0;
    log_.Append("watchdog", "expired");
    EndBoot({.reason = BootEndReason::WatchdogReset, .details = "watchdog timer expired", .status = code});
  });
  return EFI_SUCCESS;
}

EFI_STATUS Platform::GetNextMonotonicCount(UINT64* count) {
  if (count == nullptr) return EFI_INVALID_PARAMETER;
  *count = monotonic_count_++;
  return EFI_SUCCESS;
}

void Platform::SetMonotonicCountHigh(UINT32 high) {
  // Replaces the upper half and keeps the lower: a count of 5 with high 2 becomes 0x200000005.
  monotonic_count_ = (UINT64{high} << 32) | (monotonic_count_ & 0xFFFFFFFFu);
}

// Success never returns to the caller, since EndBoot leaves the function; only the refusals yield
// a status, and the boot then goes on. An allocation made between GetMemoryMap and this call is
// enough to make the key stale.
EFI_STATUS Platform::ExitBootServices(EFI_HANDLE image, UINTN map_key) {
  if (!handles_.IsValid(image)) return EFI_INVALID_PARAMETER;
  // A key from before the last change of the memory map is refused, as on real firmware.
  if (map_key != memory_.MapKey()) {
    log_.Append("exit-boot-services", "refused: stale memory map key");
    return EFI_INVALID_PARAMETER;
  }
  std::string name = images_.ImageName(image);
  if (name.empty()) name = "handle #" + std::to_string(handles_.HandleNumber(image));
  log_.Append("exit-boot-services", "by " + name);
  // Handlers of this group run while the boot is still in progress, so they must be signalled
  // before EndBoot.
  events_.SignalGroup(EFI_EVENT_GROUP_EXIT_BOOT_SERVICES);
  EndBoot({.reason = BootEndReason::HandedOver, .details = "ExitBootServices", .image = std::move(name)});
}

void Platform::RecordBootEnd(const BootEnd& end) {
  std::string text = BootEndReasonName(end.reason);
  if (!end.details.empty()) text += ": " + end.details;
  log_.Append("boot-end", std::move(text));
  const MemoryServices::LiveTotals live = memory_.Totals();
  log_.Append("memory",
              std::to_string(live.count) + " live allocations, " + std::to_string(live.bytes) + " bytes");
  last_boot_end_ = end;
  // Whatever was in progress when the boot ended will not come back.
  clock_.AbandonAdvance();
  events_.AbandonDispatch();
  images_.AbandonRunning();
  dxe_.AbandonDispatch();
}

// Buffers hold the garbage pattern, not zeros. A failed allocation, injected ones included, gives
// null, but calling this without a platform aborts in Current().
VOID* AllocatePool(UINTN size) {
  VOID* buffer = nullptr;
  if (EFI_ERROR(Platform::Current().Memory().AllocatePool(EfiBootServicesData, size, &buffer)))
    return nullptr;
  return buffer;
}

VOID* AllocateCopyPool(const VOID* data, UINTN size) {
  VOID* buffer = AllocatePool(size);
  // With size 0 the copy is skipped, so data may then be null.
  if (buffer != nullptr && size != 0) std::memcpy(buffer, data, size);
  return buffer;
}

}  // namespace emulator
