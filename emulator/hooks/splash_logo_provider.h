// A SPLASH_LOGO_PROTOCOL provider with a priority: Show fills a centred
// rectangle of its colour on the graphics output, so that the splash shows
// in the screen pictures, and appends "<name> priority <n>" to the boot log
// as kind "splash". The order of all providers' Show calls is kept in
// ShowOrder().
#pragma once

#include <string>
#include <vector>

#include "protocols/splash_logo.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/uefi.h"

namespace emulator {

struct SplashLogoConfig {
  std::string name = "logo";
  UINT32 priority = 0;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL colour = {0x80, 0x40, 0x10, 0};
  UINT32 width = 200;
  UINT32 height = 100;
};

class SplashLogoProvider {
 public:
  explicit SplashLogoProvider(SplashLogoConfig config = {});
  ~SplashLogoProvider();
  SplashLogoProvider(const SplashLogoProvider&) = delete;
  SplashLogoProvider& operator=(const SplashLogoProvider&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  UINTN ShowCalls() const { return show_calls_; }
  // Names of the providers in the order they were shown, since the last Reset.
  static const std::vector<std::string>& ShowOrder();
  static void ResetShowOrder();

 private:
  struct Record {
    SPLASH_LOGO_PROTOCOL protocol;
    SplashLogoProvider* owner;
  };
  static EFI_STATUS EFIAPI ShowEntry(SPLASH_LOGO_PROTOCOL* This) noexcept;
  EFI_STATUS Show();

  SplashLogoConfig config_;
  EFI_HANDLE handle_ = nullptr;
  Record record_{};
  UINTN show_calls_ = 0;
};

}  // namespace emulator
