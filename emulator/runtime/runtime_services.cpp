/*
 * Emulates the UEFI runtime services table for one current RuntimeServices instance. Table entries
 * are plain functions without an object, so each thunk finds the instance through gCurrent, notes
 * the call, and then forwards it or answers that it is unsupported. The constructor claims
 * gCurrent and fills the table, and the destructor releases it, so the table may be called only in
 * between. The clock is a base time plus what has elapsed since it was set, and a reset is passed
 * to a hook that is expected not to return.
 */
#include "emulator/runtime/runtime_services.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "emulator/core/crc32.h"
#include "emulator/runtime/efi_time.h"

namespace emulator {
namespace {

// At most one instance can be registered: the constructor aborts if this is already set.
RuntimeServices* gCurrent = nullptr;

// No exception may leave through an EFIAPI frame: each trampoline turns one
// into a status.
template <typename Call>
EFI_STATUS Guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return EFI_OUT_OF_RESOURCES;
  } catch (...) {
    return EFI_DEVICE_ERROR;
  }
}

// Common entry of the thunks. Without an instance there is no object that could answer, so it
// aborts. The call is noted before the service runs, so calls that then fail are noted as well.
RuntimeServices& Current() {
  RuntimeServices* rt = RuntimeServices::Current();
  if (rt == nullptr) {
    std::fprintf(stderr, "runtime services called with no current instance\n");
    std::abort();
  }
  rt->NoteServiceCall();
  return *rt;
}

EFI_STATUS EFIAPI GetTimeThunk(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities) {
  return Guarded([&] { return Current().GetTime(Time, Capabilities); });
}

EFI_STATUS EFIAPI SetTimeThunk(EFI_TIME* Time) {
  return Guarded([&] { return Current().SetTime(Time); });
}

// Unsupported services still go through Current, so the hook sees them and a missing instance is
// caught. They do without Guarded because NoteServiceCall swallows whatever the hook throws.
EFI_STATUS EFIAPI GetWakeupTimeThunk(BOOLEAN*, BOOLEAN*, EFI_TIME*) {
  Current();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetWakeupTimeThunk(BOOLEAN, EFI_TIME*) {
  Current();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SetVirtualAddressMapThunk(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*) {
  Current();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ConvertPointerThunk(UINTN, VOID**) {
  Current();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI GetVariableThunk(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32* Attributes,
                                   UINTN* DataSize, VOID* Data) {
  return Guarded([&] {
    RuntimeServices& rt = Current();
    // Checked before the arguments are passed on, so even a call with null pointers gets
    // EFI_NOT_AVAILABLE_YET while the variable services are unavailable.
    if (!rt.VariableServicesAvailable()) return EFI_NOT_AVAILABLE_YET;
    return rt.Store().GetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  });
}

EFI_STATUS EFIAPI GetNextVariableNameThunk(UINTN* VariableNameSize, CHAR16* VariableName,
                                           EFI_GUID* VendorGuid) {
  return Guarded([&] {
    RuntimeServices& rt = Current();
    if (!rt.VariableServicesAvailable()) return EFI_NOT_AVAILABLE_YET;
    return rt.Store().GetNextVariableName(VariableNameSize, VariableName, VendorGuid);
  });
}

EFI_STATUS EFIAPI SetVariableThunk(const CHAR16* VariableName, const EFI_GUID* VendorGuid, UINT32 Attributes,
                                   UINTN DataSize, const VOID* Data) {
  return Guarded([&] {
    RuntimeServices& rt = Current();
    if (!rt.VariableServicesAvailable()) return EFI_NOT_AVAILABLE_YET;
    return rt.Store().SetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  });
}

EFI_STATUS EFIAPI GetNextHighMonotonicCountThunk(UINT32* HighCount) {
  return Guarded([&] { return Current().GetNextHighMonotonicCount(HighCount); });
}

// There is no status to hand back: ResetSystem ends the boot in its hook or aborts.
VOID EFIAPI ResetSystemThunk(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                             VOID* ResetData) {
  Current().ResetSystem(ResetType, ResetStatus, DataSize, ResetData);
}

EFI_STATUS EFIAPI UpdateCapsuleThunk(EFI_CAPSULE_HEADER**, UINTN, EFI_PHYSICAL_ADDRESS) {
  Current();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI QueryCapsuleCapabilitiesThunk(EFI_CAPSULE_HEADER**, UINTN, UINT64*, EFI_RESET_TYPE*) {
  Current();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI QueryVariableInfoThunk(UINT32 Attributes, UINT64* MaximumVariableStorageSize,
                                         UINT64* RemainingVariableStorageSize, UINT64* MaximumVariableSize) {
  return Guarded([&] {
    RuntimeServices& rt = Current();
    if (!rt.VariableServicesAvailable()) return EFI_NOT_AVAILABLE_YET;
    return rt.Store().QueryVariableInfo(Attributes, MaximumVariableStorageSize, RemainingVariableStorageSize,
                                        MaximumVariableSize);
  });
}

}  // namespace

// The count is read from settings_ because the parameter has already been moved from; settings_
// must therefore stay declared before high_count_.
RuntimeServices::RuntimeServices(VariableStore& store, RuntimeServicesSettings settings)
    : store_(store), settings_(std::move(settings)), high_count_(settings_.high_monotonic_count) {
  if (gCurrent != nullptr) {
    std::fprintf(stderr, "a second runtime services instance while one is current\n");
    std::abort();
  }
  gCurrent = this;

  // An invalid start time is not rejected here. It is converted all the same, but GetTime answers
  // EFI_DEVICE_ERROR until SetTime supplies a valid one.
  clock_valid_ = ValidEfiTime(settings_.start_time);
  clock_seconds_ = EfiTimeToSeconds(settings_.start_time);
  time_zone_ = settings_.start_time.TimeZone;
  daylight_ = settings_.start_time.Daylight;

  // The table has to be complete before its CRC is computed; an entry changed afterwards would
  // leave Hdr.CRC32 stale.
  table_.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  table_.Hdr.Revision = kRuntimeServicesRevision;
  table_.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  table_.GetTime = GetTimeThunk;
  table_.SetTime = SetTimeThunk;
  table_.GetWakeupTime = GetWakeupTimeThunk;
  table_.SetWakeupTime = SetWakeupTimeThunk;
  table_.SetVirtualAddressMap = SetVirtualAddressMapThunk;
  table_.ConvertPointer = ConvertPointerThunk;
  table_.GetVariable = GetVariableThunk;
  table_.GetNextVariableName = GetNextVariableNameThunk;
  table_.SetVariable = SetVariableThunk;
  table_.GetNextHighMonotonicCount = GetNextHighMonotonicCountThunk;
  table_.ResetSystem = ResetSystemThunk;
  table_.UpdateCapsule = UpdateCapsuleThunk;
  table_.QueryCapsuleCapabilities = QueryCapsuleCapabilitiesThunk;
  table_.QueryVariableInfo = QueryVariableInfoThunk;
  // The CRC covers Hdr.HeaderSize bytes with the CRC field itself zero.
  table_.Hdr.CRC32 = ComputeCrc32(&table_, table_.Hdr.HeaderSize);
}

RuntimeServices::~RuntimeServices() {
  // Frees the slot so that another instance can be constructed.
  if (gCurrent == this) gCurrent = nullptr;
}

RuntimeServices* RuntimeServices::Current() { return gCurrent; }

void RuntimeServices::NoteServiceCall() {
  // An empty std::function would throw when called. What the hook itself throws is dropped, so it
  // cannot change the outcome of the service being called.
  if (!settings_.on_service_call) return;
  try {
    settings_.on_service_call();
  } catch (...) {
  }
}

EFI_STATUS RuntimeServices::GetTime(EFI_TIME* Time, EFI_TIME_CAPABILITIES* Capabilities) {
  if (Time == nullptr) return EFI_INVALID_PARAMETER;
  if (!clock_valid_) return EFI_DEVICE_ERROR;
  // Time is derived on each call and not ticked. Whole seconds count from the moment the clock was
  // set: 1.9 s after setting 10:00:00 it reads 10:00:01, and Nanosecond stays 0.
  const UINT64 elapsed_ns = Now() - clock_set_ns_;
  *Time = {};
  SecondsToEfiTime(clock_seconds_ + static_cast<int64_t>(elapsed_ns / 1000000000u), Time);
  Time->TimeZone = time_zone_;
  Time->Daylight = daylight_;
  // A PC clock counts whole seconds: 1 Hz, 50 ppm, not cleared by SetTime.
  if (Capabilities != nullptr) *Capabilities = {1, 50000000, false};
  return EFI_SUCCESS;
}

EFI_STATUS RuntimeServices::SetTime(const EFI_TIME* Time) {
  // A rejected time leaves the running clock untouched, as nothing is stored before this check.
  if (Time == nullptr || !ValidEfiTime(*Time)) return EFI_INVALID_PARAMETER;
  clock_valid_ = true;
  clock_seconds_ = EfiTimeToSeconds(*Time);
  // Base seconds and this mark belong together; updating only one would make GetTime add the wrong
  // elapsed time.
  clock_set_ns_ = Now();
  time_zone_ = Time->TimeZone;
  daylight_ = Time->Daylight;
  return EFI_SUCCESS;
}

EFI_STATUS RuntimeServices::GetNextHighMonotonicCount(UINT32* HighCount) {
  if (HighCount == nullptr) return EFI_INVALID_PARAMETER;
  // Incrementing comes before handing out, so a stored count of 5 yields 6. At the maximum the
  // call fails and the count stays where it is.
  if (high_count_ == 0xFFFFFFFFu) return EFI_DEVICE_ERROR;  // the count never wraps
  *HighCount = ++high_count_;
  return EFI_SUCCESS;
}

// Copies the caller's data into a request, extracts its leading string and passes both to the
// reset hook. Returning to the caller is not possible: if the hook is absent, returns or throws,
// the process aborts.
void RuntimeServices::ResetSystem(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus, UINTN DataSize,
                                  const VOID* ResetData) {
  ResetRequest request;
  request.type = ResetType;
  request.status = ResetStatus;
  // A null pointer or a zero size leaves both data and text empty.
  if (ResetData != nullptr && DataSize != 0) {
    const UINT8* bytes = static_cast<const UINT8*>(ResetData);
    request.data.assign(bytes, bytes + DataSize);
    // The data starts with a terminated string; read it only within DataSize.
    for (size_t i = 0; i + 1 < request.data.size(); i += sizeof(CHAR16)) {
      // Only whole characters are read: 5 bytes give at most two, and the odd byte stays in data
      // alone. For 41 00 42 00 00 00 07 on a little-endian machine, text is "AB" while data keeps
      // all 7 bytes.
      CHAR16 c;
      // Copied out because a byte buffer is not a CHAR16 array to read through a cast pointer.
      std::memcpy(&c, &request.data[i], sizeof c);
      if (c == 0) break;
      request.text += c;
    }
  }
  if (settings_.reset) {
    try {
      settings_.reset(request);
    } catch (...) {
    }
  }
  // Falling through would let a driver continue after a reset it takes as final, so the process
  // stops with SIGABRT.
  std::fprintf(stderr, "ResetSystem: no hook ended the boot\n");
  std::abort();
}

}  // namespace emulator
