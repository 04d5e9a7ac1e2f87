// The EFI_RUNTIME_SERVICES table of the emulated platform.
//
// Variable services work on one VariableStore; time comes from a virtual
// clock (a start date chosen by the scenario plus virtual time); ResetSystem
// hands the reset to a hook that ends the boot. The table's members are
// EFIAPI trampolines that reach the one current instance.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "emulator/runtime/variable_store.h"
#include "uefi/runtime_services.h"

namespace emulator {

// What the DXE core's placeholder services answer before the driver that
// produces them has run (a PI error code).
constexpr EFI_STATUS EFI_NOT_AVAILABLE_YET = 0xA000000000000002ULL;

constexpr UINT32 kRuntimeServicesRevision = (2u << 16) | 70u;  // UEFI 2.70

struct ResetRequest {
  EFI_RESET_TYPE type = EfiResetCold;
  EFI_STATUS status = EFI_SUCCESS;
  std::u16string text;      // the string ResetData starts with, if any
  std::vector<UINT8> data;  // ResetData as the caller gave it
};

struct RuntimeServicesSettings {
  // The real-time clock at virtual time zero; an invalid date makes GetTime
  // fail with EFI_DEVICE_ERROR, as a clock with bad contents does.
  EFI_TIME start_time{2024, 1, 1, 8, 0, 0, 0, 0, 0x07FF, 0, 0};
  // Virtual nanoseconds since the boot started; no clock reads as zero.
  std::function<UINT64()> virtual_time_ns;
  // Called at the start of every service call, so that the integration can
  // advance the virtual clock a little each time.
  std::function<void()> on_service_call;
  // Ends the boot; it must not return (ResetSystem aborts the process if it
  // does, since a reset never comes back).
  std::function<void(const ResetRequest&)> reset;
  // Starting value of the high 32 bits of the monotonic count.
  UINT32 high_monotonic_count = 0;
};

class RuntimeServices {
 public:
  // Becomes the current instance; there is one at a time.
  RuntimeServices(VariableStore& store, RuntimeServicesSettings settings);
  ~RuntimeServices();
  RuntimeServices(const RuntimeServices&) = delete;
  RuntimeServices& operator=(const RuntimeServices&) = delete;

  // The table for the system table; its header CRC is valid.
  EFI_RUNTIME_SERVICES* Table() { return &table_; }
  VariableStore& Store() { return store_; }
  static RuntimeServices* Current();

  // Until the variable drivers have run, the variable services answer
  // EFI_NOT_AVAILABLE_YET. They are available from the start by default.
  void SetVariableServicesAvailable(bool available) { variables_available_ = available; }
  bool VariableServicesAvailable() const { return variables_available_; }

  // The services behind the trampolines, with UEFI's parameters and answers.
  EFI_STATUS GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities);
  EFI_STATUS SetTime(const EFI_TIME* Time);
  EFI_STATUS GetNextHighMonotonicCount(UINT32* HighCount);
  [[noreturn]] void ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                                const VOID* ResetData);
  UINT32 HighMonotonicCount() const { return high_count_; }

  // Runs the on_service_call hook; what it throws goes no further, since
  // the caller is a driver.
  void NoteServiceCall();

 private:
  UINT64 Now() const { return settings_.virtual_time_ns ? settings_.virtual_time_ns() : 0; }

  VariableStore& store_;
  RuntimeServicesSettings settings_;
  EFI_RUNTIME_SERVICES table_{};
  bool variables_available_ = true;
  // The clock reads clock_seconds_ at virtual time clock_set_ns_.
  bool clock_valid_ = false;
  int64_t clock_seconds_ = 0;
  UINT64 clock_set_ns_ = 0;
  INT16 time_zone_ = 0;
  UINT8 daylight_ = 0;
  UINT32 high_count_ = 0;
};

}  // namespace emulator
