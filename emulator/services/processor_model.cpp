#include "emulator/services/processor_model.h"

#include <cstdio>
#include <cstdlib>

#include "emulator/core/platform.h"

namespace emulator {
namespace {

ProcessorModel* current = nullptr;

// Leaf 1 of the reference board's processor: stepping 9, model 0xA, family
// 6, extended model 3; the upper bits of EBX carry the APIC id.
constexpr CpuidLeaf kReferenceLeaf1 = {0x000306A9, 0x00100800, 0x7FBAE3FF, 0xBFEBFBFF};

}  // namespace

ProcessorModel::ProcessorModel() {
  if (current != nullptr) std::abort();
  current = this;
  cpuid_[1] = kReferenceLeaf1;
  msrs_[kPlatformIdMsr] = 0;
}

ProcessorModel::~ProcessorModel() { current = nullptr; }

ProcessorModel* ProcessorModel::Current() { return current; }

CpuidLeaf ProcessorModel::Cpuid(UINT32 leaf) const {
  auto found = cpuid_.find(leaf);
  return found != cpuid_.end() ? found->second : CpuidLeaf{};
}

UINT64 ProcessorModel::ReadMsr(UINT32 index) const {
  auto found = msrs_.find(index);
  if (found != msrs_.end()) return found->second;
  if (Platform* platform = Platform::CurrentOrNull()) {
    char text[48];
    std::snprintf(text, sizeof text, "RDMSR of unknown register 0x%X", index);
    platform->Faults().Record("msr", text);
  }
  return 0;
}

}  // namespace emulator
