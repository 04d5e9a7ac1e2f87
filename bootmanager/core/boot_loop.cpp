// The boot loop: every pass tries "BootNext", the boot order and the boot
// menu; the first pass enters the setup first when the operating system
// asked for it. A boot option that hands the machine to an operating system never
// comes back; every attempt that returns leads to the next pass.
#include "core/bds_entry.h"
#include "core/bds_main_sequence.h"
#include "core/console_device_tasks.h"
#include "core/os_indications.h"
#include "hotkeys/hotkey_detection.h"
#include "lib/pool_buffer.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"

namespace bootmanager {
namespace {

// An S4 resume boots again the option that was booted before hibernation.
void ResumeLastBootOption() {
  UINTN size = 0;
  PoolBuffer<VOID> last;
  if (EFI_ERROR(ReadGlobalVariable(u"LastBootCurrent", nullptr, &size, last.Out()))) return;
  // A value too short for an option number names no option.
  if (size >= sizeof(UINT16))
    WriteGlobalVariable(u"BootNext", kNonVolatileVariable, sizeof(UINT16), last.Get());
  WriteGlobalVariable(u"LastBootCurrent", kNonVolatileVariable, 0, nullptr);
}

void LaunchHotkeys(const BOOT_LOOP_CONTEXT& context) {
  if (context.NoHotkeyLaunch == 0) HotkeyPollAndLaunchWhenEnabled();
}

}  // namespace

void RunBootLoop() {
  BOOT_LOOP_CONTEXT context = {};
  context.RunBootOrder = 1;
  for (;;) {
    if (context.Attempt == 0 && mBootMode == BOOT_ON_S4_RESUME) ResumeLastBootOption();
    if (context.Attempt == 0) BootFirmwareUiWhenRequested();
    DispatchMilestone(MILESTONE_BOOT_NEXT, BootNext, nullptr, 0);
    LaunchHotkeys(context);
    if (context.RunBootOrder != 0) DispatchMilestone(MILESTONE_BOOT_ORDER, BootOrder, nullptr, 0);
    LaunchHotkeys(context);
    ++context.Attempt;
    DispatchMilestone(MILESTONE_BOOT_MENU, BootMenu, &context, sizeof(context));
  }
}

}  // namespace bootmanager
