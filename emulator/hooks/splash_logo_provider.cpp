/*
 * Publishes a splash provider for as long as its object lives and draws its rectangle when booting
 * code calls Show. The static entry point gets back to the object through the owner pointer stored
 * behind the protocol. The list of shown names is shared by all providers and outlives them, so a
 * test resets it between runs.
 */
#include "emulator/hooks/splash_logo_provider.h"

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"

namespace emulator {
namespace {

std::vector<std::string>& ShowOrderList() {
  static std::vector<std::string> order;
  return order;
}

}  // namespace

SplashLogoProvider::SplashLogoProvider(SplashLogoConfig config) : config_(std::move(config)) {
  record_.protocol = {1, config_.priority, ShowEntry};
  record_.owner = this;
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &SPLASH_LOGO_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                                         &record_.protocol);
}

SplashLogoProvider::~SplashLogoProvider() {
  // The platform may be gone before the provider, or the handle no longer valid; then there is
  // nothing to uninstall.
  Platform* platform = Platform::CurrentOrNull();
  if (platform != nullptr && platform->Handles().IsValid(handle_))
    platform->Handles().UninstallProtocolInterface(handle_, &SPLASH_LOGO_PROTOCOL_GUID, &record_.protocol);
}

const std::vector<std::string>& SplashLogoProvider::ShowOrder() { return ShowOrderList(); }
void SplashLogoProvider::ResetShowOrder() { ShowOrderList().clear(); }

EFI_STATUS EFIAPI SplashLogoProvider::ShowEntry(SPLASH_LOGO_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // The protocol is the first member of its record.
  return reinterpret_cast<Record*>(This)->owner->Show();
}

EFI_STATUS SplashLogoProvider::Show() {
  ++show_calls_;
  // Recorded before the graphics output is looked up, so a Show without a screen still counts, is
  // logged and succeeds.
  ShowOrderList().push_back(config_.name);
  AppendBootLog("splash", config_.name + " priority " + std::to_string(config_.priority));
  VOID* interface = nullptr;
  if (EFI_ERROR(Platform::Current().BootServices()->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr,
                                                                    &interface)))
    return EFI_SUCCESS;
  auto* gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
  if (gop->Mode == nullptr || gop->Mode->Info == nullptr) return EFI_SUCCESS;
  const UINT32 screen_w = gop->Mode->Info->HorizontalResolution, screen_h = gop->Mode->Info->VerticalResolution;
  // Clamping to the screen keeps the unsigned subtractions below from wrapping. A 200x100 logo on
  // an 800x600 mode lands at (300, 250).
  const UINT32 w = config_.width < screen_w ? config_.width : screen_w;
  const UINT32 h = config_.height < screen_h ? config_.height : screen_h;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL colour = config_.colour;
  return gop->Blt(gop, &colour, EfiBltVideoFill, 0, 0, (screen_w - w) / 2, (screen_h - h) / 2, w, h, 0);
}

}  // namespace emulator
