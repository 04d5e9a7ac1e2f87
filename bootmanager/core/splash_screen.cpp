// The splash screen: the display is put in graphics mode at the first
// resolution it offers of 1024x768, 640x480 and 800x600, and every splash
// provider draws its picture, lowest priority value first.
#include "core/bds_entry.h"
#include "core/console_device_tasks.h"
#include "devices/device_lookup.h"
#include "devices/platform_boot_configuration.h"
#include "lib/pool_buffer.h"
#include "lib/pool_memory.h"
#include "lib/service_tables.h"
#include "protocols/console_control.h"
#include "protocols/diagnostic_splash.h"
#include "protocols/splash_logo.h"
#include "uefi/protocols/graphics_output.h"

namespace bootmanager {
namespace {

struct Resolution {
  UINT32 Horizontal;
  UINT32 Vertical;
};
constexpr Resolution kSplashResolutions[] = {{1024, 768}, {640, 480}, {800, 600}};

// Sets the first candidate resolution the output has; the current mode stays
// when it has none. Returns the status of the last QueryMode or SetMode.
EFI_STATUS ChooseSplashResolution(EFI_GRAPHICS_OUTPUT_PROTOCOL* gop) {
  EFI_STATUS status = EFI_SUCCESS;
  UINT32 maxMode = gop->Mode != nullptr ? gop->Mode->MaxMode : 0;
  for (const Resolution& wanted : kSplashResolutions) {
    for (UINT32 mode = 0; mode < maxMode; ++mode) {
      UINTN size = 0;
      PoolBuffer<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> info;
      status = gop->QueryMode(gop, mode, &size, info.Out());
      if (EFI_ERROR(status) || !info || size < sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION)) continue;
      if (info.Get()->HorizontalResolution != wanted.Horizontal || info.Get()->VerticalResolution != wanted.Vertical)
        continue;
      status = gop->SetMode(gop, mode);
      if (!EFI_ERROR(status)) return status;
    }
  }
  return status;
}

// Opens every provider and shows them in ascending Priority; equal
// priorities keep the order of the handles (an insertion sort is stable).
void ShowSplashLogos(const EFI_HANDLE* handles, UINTN count) {
  PoolBuffer<SPLASH_LOGO_PROTOCOL*> logos(AllocateZeroBootPool(count * sizeof(SPLASH_LOGO_PROTOCOL*)));
  if (!logos) return;
  UINTN opened = 0;
  for (UINTN i = 0; i < count; ++i) {
    auto* logo = static_cast<SPLASH_LOGO_PROTOCOL*>(OpenProtocolInterface(handles[i], &SPLASH_LOGO_PROTOCOL_GUID));
    if (logo == nullptr) continue;
    UINTN at = opened++;
    for (; at > 0 && logos.Get()[at - 1]->Priority > logo->Priority; --at) logos.Get()[at] = logos.Get()[at - 1];
    logos.Get()[at] = logo;
  }
  for (UINTN i = 0; i < opened; ++i) logos.Get()[i]->Show(logos.Get()[i]);
}

}  // namespace

EFI_STATUS DisplaySplashScreen(VOID*, UINT32) {
  if (mSystemConfiguration.FastBoot != 0) return EFI_SUCCESS;
  if (mSystemConfiguration.DiagnosticSplash == 1) {
    VOID* diagnostic = nullptr;
    if (!EFI_ERROR(LocateInterface(&DIAGNOSTIC_SPLASH_PROTOCOL_GUID, &diagnostic))) {
      // The diagnostic screen shows instead, and it wants the keyboard early.
      if (!mConInConnected)
        DispatchMeasuredMilestone(u"ConnectConsoleIn", MILESTONE_CONNECT_CONSOLE_IN, ConnectConsoleIn);
      return EFI_SUCCESS;
    }
  }

  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> logoHandles;
  if (EFI_ERROR(LocateHandlesByProtocol(&SPLASH_LOGO_PROTOCOL_GUID, &count, logoHandles.Out())) ||
      count == 0)
    return EFI_SUCCESS;

  EFI_CONSOLE_CONTROL_PROTOCOL* consoleControl = nullptr;
  EFI_STATUS status = LocateInterface(&EFI_CONSOLE_CONTROL_PROTOCOL_GUID, reinterpret_cast<VOID**>(&consoleControl));
  if (EFI_ERROR(status)) return status;
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenText;
  status = consoleControl->GetMode(consoleControl, &mode, nullptr, nullptr);
  if (EFI_ERROR(status)) return status;
  if (mode != EfiConsoleControlScreenGraphics) {
    status = consoleControl->SetMode(consoleControl, EfiConsoleControlScreenGraphics);
    if (EFI_ERROR(status)) return status;
  }

  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = nullptr;
  status = LocateInterface(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, reinterpret_cast<VOID**>(&gop));
  if (EFI_ERROR(status)) return status;
  status = ChooseSplashResolution(gop);
  if (EFI_ERROR(status)) return status;

  ShowSplashLogos(logoHandles.Get(), count);
  return status;
}

}  // namespace bootmanager
