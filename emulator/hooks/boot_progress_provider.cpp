/*
 * Carries progress calls from a bare function pointer to a C++ object. The protocol's update
 * function has no This parameter, so each provider takes a slot and publishes the UpdateEntry
 * instantiated for that slot number, which looks the provider up again when called. The report is
 * then stored, logged and drawn as a bar, in that order. A provider holds its slot from
 * construction to destruction.
 */
#include "emulator/hooks/boot_progress_provider.h"

#include <cstdio>

#include "emulator/core/boot_log.h"
#include "emulator/core/platform.h"
#include "emulator/hooks/provider_slots.h"
#include "uefi/protocols/graphics_output.h"

namespace emulator {
namespace {

using Slots = ProviderSlots<BootProgressProvider>;

constexpr UINTN kBarHeight = 8;
constexpr EFI_GRAPHICS_OUTPUT_BLT_PIXEL kBarColour = {0xD0, 0x90, 0x30, 0};

// The bar's filled part, from the left edge of the screen's bottom rows.
void DrawBar(UINT64 position, UINT64 full_scale) {
  VOID* interface = nullptr;
  if (EFI_ERROR(Platform::Current().BootServices()->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr,
                                                                    &interface)))
    return;
  auto* gop = static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(interface);
  // A zero full scale would divide by zero below.
  if (gop->Mode == nullptr || gop->Mode->Info == nullptr || full_scale == 0) return;
  const UINTN width = gop->Mode->Info->HorizontalResolution;
  const UINTN height = gop->Mode->Info->VerticalResolution;
  // The subtraction height - kBarHeight is unsigned and would wrap on a shorter screen.
  if (height < kBarHeight) return;
  // The 128-bit product cannot overflow for any 64-bit position. On an 800 pixel wide screen,
  // 0x10000000 of 0xFFFFFFFF gives 50 pixels.
  const UINTN filled = static_cast<UINTN>((static_cast<unsigned __int128>(width) * position) / full_scale);
  if (filled == 0) return;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL colour = kBarColour;
  // A position beyond full_scale is cut to the screen width. A video fill reads one pixel from the
  // buffer, so the single colour is enough.
  gop->Blt(gop, &colour, EfiBltVideoFill, 0, 0, 0, height - kBarHeight, filled < width ? filled : width,
           kBarHeight, 0);
}

}  // namespace

template <size_t Slot>
EFI_STATUS EFIAPI BootProgressProvider::UpdateEntry(UINT64 Position, UINT64 FullScale, UINT64 Extra) noexcept {
  // An empty slot is ignored and the caller still gets success.
  if (auto* provider = Slots::At(Slot)) provider->Update({Position, FullScale, Extra});
  return EFI_SUCCESS;
}

BootProgressProvider::BootProgressProvider() : slot_(Slots::Take(this)) {
  // The slot is known only at run time but a template argument must be constant, so this table
  // maps one to the other. The assertion below keeps its length equal to the slot count.
  static constexpr BOOT_PROGRESS_UPDATE kEntries[] = {UpdateEntry<0>, UpdateEntry<1>, UpdateEntry<2>,
                                                      UpdateEntry<3>};
  static_assert(std::size(kEntries) == Slots::kCount);
  protocol_ = {1, kEntries[slot_]};
  Platform::Current().Handles().InstallProtocolInterface(&handle_, &BOOT_PROGRESS_PROTOCOL_GUID,
                                                         EFI_NATIVE_INTERFACE, &protocol_);
}

BootProgressProvider::~BootProgressProvider() {
  Platform* platform = Platform::CurrentOrNull();
  if (platform != nullptr && platform->Handles().IsValid(handle_))
    platform->Handles().UninstallProtocolInterface(handle_, &BOOT_PROGRESS_PROTOCOL_GUID, &protocol_);
  // The slot goes back last, after the protocol that points to its entry has been uninstalled.
  Slots::Give(slot_);
}

void BootProgressProvider::Update(const ProgressReport& report) {
  reports_.push_back(report);
  char text[96];
  std::snprintf(text, sizeof(text), "position 0x%08llX of 0x%08llX extra %llu",
                static_cast<unsigned long long>(report.position), static_cast<unsigned long long>(report.full_scale),
                static_cast<unsigned long long>(report.extra));
  AppendBootLog("progress", text);
  DrawBar(report.position, report.full_scale);
}

}  // namespace emulator
