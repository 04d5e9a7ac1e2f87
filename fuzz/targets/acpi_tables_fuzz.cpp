// The ACPI table walks of PlatformDataDriver over a table from the input:
// the DSDT name search, the MADT entry walk (with processors answered from
// the input), and the FADT and HPET updates. Each must stay inside the
// table's own length, which is the exact size of its heap buffer here.
//
// Input: | table (1): 0 DSDT, 1 MADT, 2 FADT, 3 HPET | area built (1) |
//        | GNVS bytes 0x00-0x2F (48) | processors (1) | per processor: APIC id (1), enabled (1) |
//        | table bytes... |
#include <cstring>
#include <vector>

#include "acpi/global_nvs_area.h"
#include "acpi/table_updates.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_platform.h"
#include "service_tables.h"

namespace {

using namespace platformdata;

constexpr size_t kGnvsInputBytes = 48;
// The setup option that turns the MADT update on without a processor count.
constexpr size_t kSetupMadtUpdate = 0x67;

std::vector<uint8_t> gProcessors;  // APIC id and enabled byte per processor

EFI_STATUS EFIAPI GetProcessorContext(FRAMEWORK_EFI_MP_SERVICES_PROTOCOL*, UINTN ProcessorNumber,
                                      UINTN* BufferLength, EFI_MP_PROC_CONTEXT* ProcessorContextBuffer) {
  if (BufferLength == nullptr || ProcessorContextBuffer == nullptr) return EFI_INVALID_PARAMETER;
  if (*BufferLength < sizeof(EFI_MP_PROC_CONTEXT)) return EFI_BUFFER_TOO_SMALL;
  if (ProcessorNumber >= gProcessors.size() / 2) return EFI_NOT_FOUND;
  *ProcessorContextBuffer = {};
  ProcessorContextBuffer->ApicID = gProcessors[2 * ProcessorNumber];
  ProcessorContextBuffer->Enabled = gProcessors[2 * ProcessorNumber + 1] & 1;
  *BufferLength = sizeof(EFI_MP_PROC_CONTEXT);
  return EFI_SUCCESS;
}

FRAMEWORK_EFI_MP_SERVICES_PROTOCOL MakeMpServices() {
  FRAMEWORK_EFI_MP_SERVICES_PROTOCOL mp = {};
  mp.GetProcessorContext = GetProcessorContext;
  return mp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzPlatform& platform = fuzz::FuzzPlatform::Get();
  static const bool initialized = [&] {
    InitializeServiceTables(nullptr, platform.Emulator().SystemTable());
    return true;
  }();
  (void)initialized;
  platform.BeginInput();
  fuzz::FuzzInput input(data, size);
  const uint8_t table = input.TakeByte() % 4;
  const bool areaBuilt = (input.TakeByte() & 1) != 0;
  static UINT8 area[GLOBAL_NVS_AREA_SIZE];
  std::memset(area, 0, sizeof area);
  const std::vector<uint8_t> gnvs = input.TakeBytes(kGnvsInputBytes);
  std::copy(gnvs.begin(), gnvs.end(), area);
  mGlobalNvsArea = areaBuilt ? area : nullptr;
  std::memset(mSetup, 0, sizeof mSetup);
  mSetup[kSetupMadtUpdate] = 1;
  gProcessors = input.TakeBytes(2 * static_cast<size_t>(input.TakeByte()));
  std::vector<uint8_t> bytes = input.TakeRest();
  TableBytes view(bytes.empty() ? nullptr : bytes.data(), bytes.size());

  FRAMEWORK_EFI_MP_SERVICES_PROTOCOL mp = MakeMpServices();
  switch (table) {
    case 0:
      PatchDsdt(view);
      break;
    case 1:
      UpdateMadt(view, &mp);
      break;
    case 2:
      UpdateFadt(view);
      break;
    case 3:
      UpdateHpet(view);
      break;
  }
  mGlobalNvsArea = nullptr;
  platform.EndInput();
  return 0;
}
