/*
 * Keeps one emulated platform for the whole process and checks each input against marks taken when
 * it began. BeginInput replaces the variables and records the allocation sequence and the fault
 * count; EndInput looks only past those marks, so state built earlier is not blamed on the input.
 * Variables set before BeginInput are lost.
 */
#include "fuzz/support/fuzz_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

FuzzPlatform& FuzzPlatform::Get() {
  // Never destroyed: libFuzzer ends the process with exit(), and the
  // platform must outlive every input.
  static FuzzPlatform* platform = new FuzzPlatform();
  return *platform;
}

FuzzPlatform::FuzzPlatform() : runtime_(store_, emulator::RuntimeServicesSettings{}) {
  platform_.SetRuntimeServices(runtime_.Table());
  // The fuzz targets run many inputs in one boot: lift the limits that
  // would end it.
  emulator::PlatformLimits limits;
  limits.max_time = ~UINT64{0};
  limits.max_service_calls = ~UINT64{0};
  platform_.SetLimits(limits);
}

void FuzzPlatform::BeginInput() {
  store_ = emulator::VariableStore();
  first_sequence_ = platform_.Memory().NextSequence();
  // The log is not cleared here, so its length is the mark: with 3 entries now, EndInput prints
  // from index 3.
  faults_seen_ = platform_.Faults().Entries().size();
}

void FuzzPlatform::EndInput() {
  bool leaked = false;
  for (const auto& allocation : platform_.Memory().LiveAllocations(first_sequence_))
    if (allocation.kind == emulator::AllocationKind::Pool) leaked = true;
  if (leaked) {
    std::fprintf(stderr, "pool left allocated by the input:\n%s\n",
                 platform_.Memory().LeakReport(first_sequence_).c_str());
    std::abort();
  }
  const auto& faults = platform_.Faults().Entries();
  if (faults.size() != faults_seen_) {
    for (size_t i = faults_seen_; i < faults.size(); ++i)
      std::fprintf(stderr, "platform fault: %s: %s\n", faults[i].kind.c_str(), faults[i].text.c_str());
    std::abort();
  }
}

void FuzzPlatform::SetGlobalVariable(std::u16string_view name, const std::vector<UINT8>& value) {
  store_.Set(name, EFI_GLOBAL_VARIABLE_GUID,
             EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
             value);
}

void FuzzPlatform::StoreVariableRecords(FuzzInput& input, std::span<const RecordVariable> kinds,
                                        unsigned limit) {
  // Each pass takes at least the kind byte, so the loop ends even without the limit; input past
  // the limit stays unread.
  for (unsigned count = 0; !input.Empty() && count < limit; ++count) {
    const VariableRecord record = TakeVariableRecord(input);
    // `kinds` must not be empty, or the modulo divides by zero; with five kinds, a kind byte of 7
    // picks index 2.
    const RecordVariable& kind = kinds[record.kind % kinds.size()];
    char text[32];
    if (kind.numbered)
      std::snprintf(text, sizeof text, "%s%04X", kind.name, record.number);
    else
      std::snprintf(text, sizeof text, "%s", kind.name);
    SetGlobalVariable(std::u16string(text, text + std::strlen(text)), record.value);
  }
}

}  // namespace fuzz
