// One boot of a scenario, inside the process the runner made for it.
//
// It builds the platform as firmware has it when DXE starts: the core and
// its tables, the runtime services over the store the host carries, the HOB
// list with the boot mode, GUID HOBs and capsules, the device-path text
// protocols, the board's devices and the platform's other services
// (SMBIOS, data hub, HII, the performance recorder, the status-code
// service and a milestone watcher that logs every milestone), the
// programs that images name, and the firmware volume. Then it runs the DXE
// phase: dispatch every driver of the volume (BootManagerDriver and the
// others), locate EFI_BDS_ARCH_PROTOCOL and call its Entry.
//
// The boot ends as the core says (hand-over, reset, watchdog, a limit), and
// also when no BDS is installed or Entry returns, where real firmware would
// hang. Either way its outputs go to the host, which leaves the process.
#pragma once

#include "emulator/scenario/boot_host.h"
#include "emulator/scenario/scenario.h"

namespace emulator {

[[noreturn]] void RunScenarioBoot(const Scenario& scenario, BootHost& host);

}  // namespace emulator
