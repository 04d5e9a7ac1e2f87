/*
 * Notes each console announcement in the provider that received it and in the boot log. The
 * protocol members carry no interface pointer, so every slot has its own set of functions, and a
 * provider copies the row for the slot it took. A call whose slot holds no provider still returns
 * success.
 */
#include "emulator/hooks/platform_console_provider.h"

#include <utility>

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"
#include "emulator/hooks/provider_slots.h"

namespace emulator {
namespace {

using Slots = ProviderSlots<PlatformConsoleProvider>;

}  // namespace

template <size_t Slot>
EFI_STATUS EFIAPI PlatformConsoleProvider::BeforeConOut() noexcept {
  if (auto* provider = Slots::At(Slot)) provider->Record("ConOut");
  return EFI_SUCCESS;
}
template <size_t Slot>
EFI_STATUS EFIAPI PlatformConsoleProvider::BeforeConIn() noexcept {
  if (auto* provider = Slots::At(Slot)) provider->Record("ConIn");
  return EFI_SUCCESS;
}
template <size_t Slot>
EFI_STATUS EFIAPI PlatformConsoleProvider::BeforeErrOut() noexcept {
  if (auto* provider = Slots::At(Slot)) provider->Record("ErrOut");
  return EFI_SUCCESS;
}

PlatformConsoleProvider::PlatformConsoleProvider(std::string name) : name_(std::move(name)), slot_(Slots::Take(this)) {
  static constexpr PLATFORM_CONSOLE_PROTOCOL kMembers[] = {
      {1, BeforeConOut<0>, BeforeConIn<0>, BeforeErrOut<0>},
      {1, BeforeConOut<1>, BeforeConIn<1>, BeforeErrOut<1>},
      {1, BeforeConOut<2>, BeforeConIn<2>, BeforeErrOut<2>},
      {1, BeforeConOut<3>, BeforeConIn<3>, BeforeErrOut<3>},
  };
  // Row n must name the functions of slot n; the assertion catches a changed slot count, not a
  // misplaced row.
  static_assert(std::size(kMembers) == Slots::kCount);
  // The copy gives this provider an interface address of its own, which the destructor names again
  // to uninstall it.
  protocol_ = kMembers[slot_];
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &PLATFORM_CONSOLE_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &protocol_);
}

PlatformConsoleProvider::~PlatformConsoleProvider() {
  Platform* platform = Platform::CurrentOrNull();
  if (platform != nullptr && platform->Handles().IsValid(handle_))
    platform->Handles().UninstallProtocolInterface(handle_, &PLATFORM_CONSOLE_PROTOCOL_GUID, &protocol_);
  // Given back last, so the slot stays taken while the protocol is still installed.
  Slots::Give(slot_);
}

void PlatformConsoleProvider::Record(const char* console) {
  calls_.push_back(console);
  AppendBootLog("platform-console", name_ + ": before " + console);
}

}  // namespace emulator
