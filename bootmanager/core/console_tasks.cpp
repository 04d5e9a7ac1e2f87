// The console milestones: connecting "ConOut", "ConIn" and "ErrOut" with the
// platform told before each, and the default devices and console collection.
#include "console/console_variables.h"
#include "core/bds_entry.h"
#include "core/console_device_tasks.h"
#include "devices/device_connection.h"
#include "devices/device_lookup.h"
#include "devices/platform_boot_configuration.h"
#include "lib/performance_measurement.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "protocols/platform_console.h"

namespace bootmanager {

// Brings up the consoles in a fixed order: ConnectConsoles dispatches output, splash, input and
// error output as separate milestones, then the default devices and console collection. The three
// console tasks share ConnectConsoleStep, which differs only in the provider callback and the
// variable it uses. Failures are not passed on: every task here returns success, so a console that
// cannot be connected does not hold up the next one. The flag below lets ConnectConsoles skip
// input that is already connected.
BOOLEAN mConInConnected = false;

namespace {

enum class ConsoleStep { Out, In, ErrorOut };

// Tells every platform console provider which console comes next, then
// connects that console's variable.
EFI_STATUS ConnectConsoleStep(ConsoleStep step, const CHAR16* variable) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  // Having no provider is no error: with a count of 0 the loop is skipped and the variable is
  // still connected.
  if (EFI_ERROR(LocateHandlesByProtocol(&PLATFORM_CONSOLE_PROTOCOL_GUID, &count, handles.Out())))
    count = 0;
  for (UINTN i = 0; i < count; ++i) {
    auto* platform = static_cast<PLATFORM_CONSOLE_PROTOCOL*>(
        OpenProtocolInterface(handles.Get()[i], &PLATFORM_CONSOLE_PROTOCOL_GUID));
    if (platform == nullptr) continue;
    // A provider may leave any of its three callbacks null; only the one for this step is looked
    // at.
    PLATFORM_CONSOLE_BEFORE_CONNECT before = step == ConsoleStep::Out  ? platform->BeforeConOut
                                             : step == ConsoleStep::In ? platform->BeforeConIn
                                                                       : platform->BeforeErrOut;
    if (before != nullptr) before();
  }
  ConnectConsoleVariable(variable);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ConnectConsoles(VOID*, UINT32) {
  ReportProgress(0, 0, 1, 0);
  DispatchMeasuredMilestone(u"ConnectConsoleOut", MILESTONE_CONNECT_CONSOLE_OUT, ConnectConsoleOut);
  ConnectDevicePathList(ConsoleUsbConnectList);
  if (mUcrConfiguration.SuppressSplash == 0)
    DispatchMeasuredMilestone(u"DisplaySplashScreen", MILESTONE_DISPLAY_SPLASH_SCREEN, DisplaySplashScreen);
  // Phase 0 is reported complete, 1 of 1, once output and splash are done, before input and error
  // output are connected.
  ReportProgress(0, 1, 1, 0);
  if (!mConInConnected)
    DispatchMeasuredMilestone(u"ConnectConsoleIn", MILESTONE_CONNECT_CONSOLE_IN, ConnectConsoleIn);
  DispatchMeasuredMilestone(u"ConnectErrorOut", MILESTONE_CONNECT_ERROR_OUT, ConnectErrorOut);
  // Dispatched without a measurement because the task measures its two halves itself.
  DispatchMilestone(MILESTONE_DEFAULT_DEVICES_AND_CONSOLES, DefaultDevicesAndConsoles, nullptr, 0);
  return EFI_SUCCESS;
}

EFI_STATUS ConnectConsoleOut(VOID*, UINT32) { return ConnectConsoleStep(ConsoleStep::Out, u"ConOut"); }

EFI_STATUS ConnectConsoleIn(VOID*, UINT32) {
  ConnectConsoleStep(ConsoleStep::In, u"ConIn");
  // Set whatever the outcome of the connection, so a failed attempt also counts as done.
  mConInConnected = true;
  return EFI_SUCCESS;
}

EFI_STATUS ConnectErrorOut(VOID*, UINT32) { return ConnectConsoleStep(ConsoleStep::ErrorOut, u"ErrOut"); }

EFI_STATUS DefaultDevicesAndConsoles(VOID*, UINT32) {
  StartMeasurement(nullptr, u"ConnectDefaultDevices", kBootManagerModule, 0);
  ConnectRootPorts();
  EndMeasurement(nullptr, u"ConnectDefaultDevices", kBootManagerModule, 0);
  StartMeasurement(nullptr, u"CollectAllConsoles", kBootManagerModule, 0);
  // Runs after the root ports are connected, so that consoles found behind them can be collected
  // too.
  CollectAllConsoles();
  EndMeasurement(nullptr, u"CollectAllConsoles", kBootManagerModule, 0);
  return EFI_SUCCESS;
}

}  // namespace bootmanager
