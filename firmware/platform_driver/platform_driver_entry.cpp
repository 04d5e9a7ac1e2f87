// The PE entry point of the test platform driver: on OVMF it supplies what
// PlatformDataDriver expects of its platform and OVMF lacks (the "Setup"
// variable, the data hub, the Framework MP services, the protocol the GNVS
// area waits for, the ACPI table file protocol) and a milestone hook that
// reports the boot manager's milestones. The ACPI table file protocol comes
// last: PlatformDataDriver's dependency expression waits for it, so every
// other service is in place when that driver starts.
#include "acpi_table_file.h"
#include "data_hub.h"
#include "debug_console.h"
#include "framework_mp_services.h"
#include "milestone_reporter.h"
#include "protocols/global_nvs_area.h"
#include "services.h"
#include "setup_variable.h"

namespace ovmfplatform {

constinit EFI_BOOT_SERVICES* gBS = nullptr;
constinit EFI_RUNTIME_SERVICES* gRT = nullptr;

namespace {

constinit EFI_HANDLE mPrerequisiteHandle = nullptr;
// The protocol only has to be present; its interface is never read.
constinit UINT64 mPrerequisite = 0;

EFI_STATUS InstallGlobalNvsPrerequisite() {
  return gBS->InstallProtocolInterface(&mPrerequisiteHandle, &GLOBAL_NVS_PREREQUISITE_PROTOCOL_GUID,
                                       EFI_NATIVE_INTERFACE, &mPrerequisite);
}

void ReportStep(const char* name, EFI_STATUS status) {
  DebugPut("PLATFORM ");
  DebugPut(name);
  DebugPut(" ");
  DebugPutHex(status, 16);
  DebugPut("\n");
}

}  // namespace
}  // namespace ovmfplatform

extern "C" EFI_STATUS EFIAPI OvmfPlatformDriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE* SystemTable) {
  using namespace ovmfplatform;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
  struct Step {
    const char* name;
    EFI_STATUS (*install)();
  };
  static constexpr Step kSteps[] = {
      {"Setup", ProvideSetupVariable},
      {"DataHub", InstallDataHub},
      {"FrameworkMp", InstallFrameworkMpServices},
      {"GnvsPrerequisite", InstallGlobalNvsPrerequisite},
      {"MilestoneReporter", InstallMilestoneReporter},
      {"AcpiTableFile", InstallAcpiTableFile},
  };
  // Every service is tried: a missing one shows in the report, and
  // PlatformDataDriver fails on it with a status of its own.
  for (const Step& step : kSteps) ReportStep(step.name, step.install());
  return EFI_SUCCESS;
}
