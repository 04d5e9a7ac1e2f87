// One emulated machine for one boot.
//
// The platform builds the real tables the drivers receive (EFI_SYSTEM_TABLE,
// EFI_BOOT_SERVICES with all 44 members, the DXE services table, the
// configuration table with the HOB list and the DXE services table in it)
// and owns every core service behind them. Boot services reach it through
// Platform::Current(), since EFIAPI services get no context: there is one
// platform at a time, and creating a second while one lives throws
// std::logic_error.
//
//   emulator::Platform platform;
//   EFI_SYSTEM_TABLE* st = platform.SystemTable();
//   st->BootServices->InstallProtocolInterface(&handle, &guid, EFI_NATIVE_INTERFACE, &iface);
//   platform.Memory().LiveAllocations();  // the leak report
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "emulator/core/boot_end.h"
#include "emulator/core/boot_log.h"
#include "emulator/core/call_counters.h"
#include "emulator/core/dxe_dispatcher.h"
#include "emulator/core/event_services.h"
#include "emulator/core/fault_log.h"
#include "emulator/core/handle_database.h"
#include "emulator/core/hob_list.h"
#include "emulator/core/image_services.h"
#include "emulator/core/memory_services.h"
#include "emulator/core/scratch_memory.h"
#include "emulator/core/virtual_clock.h"
#include "uefi/uefi.h"

namespace emulator {

// The virtual time every boot-service call takes.
constexpr UINT64 kServiceCallTicks = kTicksPerMicrosecond;

// A boot that reaches one of these ends (as a hang, or a limit for image starts).
struct PlatformLimits {
  UINT64 max_time = 600 * kTicksPerSecond;  // virtual ticks
  UINT64 max_service_calls = 20'000'000;
  UINT64 max_image_starts = 1000;
};

class Platform {
 public:
  Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  ~Platform();

  static Platform& Current();  // aborts when there is none
  static Platform* CurrentOrNull();
  // Distinct for every platform of the process (a later platform may reuse an address).
  UINT64 Serial() const { return serial_; }

  EFI_SYSTEM_TABLE* SystemTable() { return &system_table_; }
  EFI_BOOT_SERVICES* BootServices() { return &boot_services_; }
  DXE_SERVICES* DxeServices() { return &dxe_services_; }
  // The DXE core's own image handle (agent of HandleProtocol, parent of the dispatched drivers).
  EFI_HANDLE CoreImageHandle() const { return core_image_; }

  // The runtime services table the system table points at; null restores the
  // built-in table whose members return EFI_UNSUPPORTED (and whose
  // ResetSystem ends the boot).
  void SetRuntimeServices(EFI_RUNTIME_SERVICES* runtime);
  EFI_RUNTIME_SERVICES* RuntimeServices() { return system_table_.RuntimeServices; }
  // Recomputes the system table's CRC after a change to its members (ConIn, ConOut, ...).
  void RefreshSystemTableCrc();

  // InstallConfigurationTable semantics: add, replace, or (table == null) remove;
  // signals the event group named by the GUID.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID* guid, VOID* table);
  VOID* ConfigurationTable(const EFI_GUID& guid) const;  // null when absent

  VirtualClock& Clock() { return clock_; }
  BootLog& Log() { return log_; }
  FaultLog& Faults() { return faults_; }
  CallCounters& Counters() { return counters_; }
  ScratchMemory& Scratch() { return scratch_; }
  MemoryServices& Memory() { return memory_; }
  EventServices& Events() { return events_; }
  HandleDatabase& Handles() { return handles_; }
  ImageServices& Images() { return images_; }
  HobList& Hobs() { return hobs_; }
  DxeDispatcher& Dxe() { return dxe_; }

  // Every boot service calls this first: counts the call under `name`, moves
  // the clock by kServiceCallTicks (running what comes due), and ends the
  // boot at the service-call limit.
  void ServiceCall(std::string_view name);
  void SetLimits(const PlatformLimits& limits);
  const PlatformLimits& Limits() const { return limits_; }

  EFI_STATUS SetWatchdogTimer(UINTN timeout_seconds, UINT64 code);
  EFI_STATUS GetNextMonotonicCount(UINT64* count);
  // The upper 32 bits of the monotonic count, kept by the runtime services across boots.
  void SetMonotonicCountHigh(UINT32 high);
  EFI_STATUS ExitBootServices(EFI_HANDLE image, UINTN map_key);

  // How the boot ended, once it has (EndBoot records it).
  const std::optional<BootEnd>& LastBootEnd() const { return last_boot_end_; }
  void RecordBootEnd(const BootEnd& end);

 private:
  static EFI_HANDLE CreateCoreImage(Platform* platform);
  void BuildTables();
  void ArmTimeLimit();
  void PublishConfigurationTable();

  VirtualClock clock_;
  BootLog log_{clock_};
  FaultLog faults_{clock_, log_};
  CallCounters counters_;
  ScratchMemory scratch_;
  MemoryServices memory_{counters_, faults_};
  EventServices events_{clock_, faults_};
  HandleDatabase handles_{events_, memory_, scratch_, counters_};

  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  DXE_SERVICES dxe_services_{};
  std::vector<EFI_CONFIGURATION_TABLE> configuration_;
  ImageServices images_{handles_, memory_, scratch_, log_, clock_, &system_table_};
  EFI_HANDLE core_image_ = CreateCoreImage(this);
  HobList hobs_{[this](VOID* list) { InstallConfigurationTable(&EFI_HOB_LIST_GUID, list); }};
  DxeDispatcher dxe_{handles_, images_, hobs_, log_, core_image_};

  UINT64 serial_;
  PlatformLimits limits_;
  VirtualClock::AlarmId time_limit_alarm_ = 0;
  VirtualClock::AlarmId watchdog_alarm_ = 0;
  UINT64 service_calls_ = 0;
  UINT64 monotonic_count_ = 0;
  std::optional<BootEnd> last_boot_end_;
};

// Pool (EfiBootServicesData) for buffers the emulator hands out and the
// caller frees with FreePool; accounted like any allocation. Null on failure.
VOID* AllocatePool(UINTN size);
// The same, holding a copy of `size` bytes of `data`.
VOID* AllocateCopyPool(const VOID* data, UINTN size);

}  // namespace emulator
