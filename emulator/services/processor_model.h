// The boot processor as the drivers see it through CPUID and RDMSR. By
// default it identifies as the reference board's processor (family 6, model
// 0x3A, stepping 9) with every model-specific register 0. Reading a register
// that was not given is recorded as an "msr" fault, since real hardware
// raises a general-protection exception for it. The driver's hardware-access
// seam reads the current instance.
#pragma once

#include <map>

#include "uefi/base_types.h"

namespace emulator {

struct CpuidLeaf {
  UINT32 eax = 0;
  UINT32 ebx = 0;
  UINT32 ecx = 0;
  UINT32 edx = 0;
};

// MSR 0x17, whose bit 50 says the processor has general-purpose event 0x1E off.
constexpr UINT32 kPlatformIdMsr = 0x17;

class ProcessorModel {
 public:
  // Becomes the current instance; there is one at a time.
  ProcessorModel();
  ~ProcessorModel();
  ProcessorModel(const ProcessorModel&) = delete;
  ProcessorModel& operator=(const ProcessorModel&) = delete;
  static ProcessorModel* Current();

  void SetCpuid(UINT32 leaf, const CpuidLeaf& value) { cpuid_[leaf] = value; }
  void SetMsr(UINT32 index, UINT64 value) { msrs_[index] = value; }
  // An unknown leaf answers zeros.
  CpuidLeaf Cpuid(UINT32 leaf) const;
  UINT64 ReadMsr(UINT32 index) const;

 private:
  std::map<UINT32, CpuidLeaf> cpuid_;
  std::map<UINT32, UINT64> msrs_;
};

}  // namespace emulator
