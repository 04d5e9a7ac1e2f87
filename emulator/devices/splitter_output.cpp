/*
 * Repeats text output calls on the joined devices and keeps one mode record that stands for them
 * together. Start and Stop change devices_ and then call RebuildModes, which works out the shared
 * sizes and finds the current one again. The static functions reach the splitter through the
 * record around This and update mode_, which callers read directly through the protocol's Mode
 * pointer. Between calls modes_ is never empty and mode_.Mode is a valid index into it; Start and
 * SetCursorPosition rely on that.
 */
#include "emulator/devices/splitter_output.h"

#include <algorithm>

namespace emulator {

SplitterOutput::SplitterOutput(const EFI_GUID& mark, std::string name)
    : SplitterDriver(std::move(name), mark, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL& p = out_.protocol;
  p.Reset = Reset;
  p.OutputString = OutputString;
  p.TestString = TestString;
  p.QueryMode = QueryMode;
  p.SetMode = SetMode;
  p.SetAttribute = SetAttribute;
  p.ClearScreen = ClearScreen;
  p.SetCursorPosition = SetCursorPosition;
  p.EnableCursor = EnableCursor;
  p.Mode = &mode_;
  out_.owner = this;
  mode_.Attribute = static_cast<INT32>(EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  mode_.CursorVisible = true;
  // With no devices yet this leaves the single 80x25 mode, so calls made before a device joins
  // have a size.
  RebuildModes();
}

EFI_STATUS SplitterOutput::CreateVirtualHandle() {
  if (VirtualHandle() != nullptr) return EFI_ALREADY_STARTED;
  return virtual_.Install({{&EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &out_.protocol}});
}

SplitterOutput::~SplitterOutput() { Uninstall(); }

std::vector<EFI_HANDLE> SplitterOutput::Devices() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& d : devices_) handles.push_back(d.handle);
  return handles;
}

bool SplitterOutput::RebuildModes() {
  // The current size is remembered before the list is cleared, because mode numbers shift when
  // devices change. Say the first device alone offers 80x25, 80x50 and 100x31, and mode 2 is in
  // use. A second joins with 80x25 as its mode 0 and 100x31 as its mode 3, but no 80x50. The list
  // becomes 80x25 {0, 0} and 100x31 {2, 3}, and the current mode becomes 1.
  UINTN columns = 0, rows = 0;
  if (mode_.Mode >= 0 && static_cast<size_t>(mode_.Mode) < modes_.size()) {
    columns = modes_[mode_.Mode].columns;
    rows = modes_[mode_.Mode].rows;
  }
  modes_.clear();
  if (devices_.empty()) {
    modes_.push_back({80, 25, {}});
  } else {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* first = devices_[0].out;
    for (INT32 n = 0; n < first->Mode->MaxMode; ++n) {
      Mode mode{};
      // A device's mode numbers may have gaps that QueryMode refuses; they are skipped, so the
      // splitter's own numbers have none.
      if (first->QueryMode(first, static_cast<UINTN>(n), &mode.columns, &mode.rows) != EFI_SUCCESS) continue;
      // Every device needs a mode of this size.
      for (const Device& d : devices_) {
        for (INT32 m = 0; m < d.out->Mode->MaxMode; ++m) {
          UINTN c = 0, r = 0;
          if (d.out->QueryMode(d.out, static_cast<UINTN>(m), &c, &r) == EFI_SUCCESS && c == mode.columns &&
              r == mode.rows) {
            mode.device_modes.push_back(static_cast<UINTN>(m));
            // At most one entry per device, so a full device_modes below means that every device
            // has the size.
            break;
          }
        }
      }
      if (mode.device_modes.size() == devices_.size()) modes_.push_back(mode);
    }
    // Without a common size each device is mapped to its mode 0, which UEFI defines as 80x25.
    if (modes_.empty()) modes_.push_back({80, 25, std::vector<UINTN>(devices_.size(), 0)});
  }
  mode_.MaxMode = static_cast<INT32>(modes_.size());
  mode_.Mode = 0;
  for (size_t i = 0; i < modes_.size(); ++i) {
    if (modes_[i].columns == columns && modes_[i].rows == rows) {
      mode_.Mode = static_cast<INT32>(i);
      return true;
    }
  }
  return false;
}

// Without devices the values already in mode_ stand, which is why callers such as ClearScreen set
// the cursor themselves first.
void SplitterOutput::SyncCursor() {
  if (devices_.empty()) return;
  mode_.CursorColumn = devices_[0].out->Mode->CursorColumn;
  mode_.CursorRow = devices_[0].out->Mode->CursorRow;
}

// A failing device does not stop the others. Warnings are nonzero codes without the error bit: a
// warning, EFI_DEVICE_ERROR and success give EFI_DEVICE_ERROR, while a warning and success give
// the warning. No devices give success.
template <typename Call>
EFI_STATUS SplitterOutput::ForEachDevice(Call call) {
  EFI_STATUS error = EFI_SUCCESS;
  EFI_STATUS warning = EFI_SUCCESS;
  for (size_t i = 0; i < devices_.size(); ++i) {
    EFI_STATUS status = call(devices_[i].out, i);
    if (EFI_ERROR(status) && !EFI_ERROR(error)) error = status;
    if (!EFI_ERROR(status) && status != EFI_SUCCESS && warning == EFI_SUCCESS) warning = status;
  }
  return EFI_ERROR(error) ? error : warning;
}

EFI_STATUS SplitterOutput::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  VOID* out = nullptr;
  EFI_STATUS status = Join(controller, &out);
  if (EFI_ERROR(status)) return status;
  auto* device = static_cast<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*>(out);
  // Listed before RebuildModes, so that the newcomer's sizes count and its mode number comes last
  // in device_modes.
  devices_.push_back({controller, device});
  if (!RebuildModes()) {
    // The size in use is gone: everyone goes to the new mode (80x25).
    ForEachDevice([&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t i) {
      return o->SetMode(o, modes_[mode_.Mode].device_modes[i]);
    });
  } else {
    // Only the newcomer is switched: setting a mode clears the screen, and the others already have
    // this size.
    device->SetMode(device, modes_[mode_.Mode].device_modes.back());
  }
  device->SetAttribute(device, static_cast<UINTN>(mode_.Attribute));
  device->EnableCursor(device, mode_.CursorVisible);
  SyncCursor();
  return EFI_SUCCESS;
}

EFI_STATUS SplitterOutput::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it =
      std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.handle == controller; });
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (it == devices_.end()) return EFI_SUCCESS;
  // Off the list before its opens are closed, so no further call is passed to it. A size all
  // devices shared is still shared by those left, though its number may change; with none left the
  // mode is 80x25 again.
  devices_.erase(it);
  Leave(controller);
  RebuildModes();
  SyncCursor();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SplitterOutput::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN extended) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  EFI_STATUS status =
      s->ForEachDevice([&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->Reset(o, extended); });
  s->mode_.Mode = 0;
  s->mode_.Attribute = static_cast<INT32>(EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));
  s->mode_.CursorVisible = true;
  s->mode_.CursorColumn = s->mode_.CursorRow = 0;
  s->SyncCursor();
  return status;
}

EFI_STATUS EFIAPI SplitterOutput::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                               const CHAR16* string) noexcept {
  if (This == nullptr || string == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  EFI_STATUS status = s->ForEachDevice(
      [&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->OutputString(o, string); });
  // Text can wrap or scroll, so the position is read back from the first device, not computed.
  s->SyncCursor();
  return status;
}

EFI_STATUS EFIAPI SplitterOutput::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                             const CHAR16* string) noexcept {
  if (This == nullptr || string == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<SplitterOutput>(This)->ForEachDevice(
      [&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->TestString(o, string); });
}

EFI_STATUS EFIAPI SplitterOutput::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode, UINTN* columns,
                                            UINTN* rows) noexcept {
  if (This == nullptr || columns == nullptr || rows == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  if (mode >= s->modes_.size()) return EFI_UNSUPPORTED;
  *columns = s->modes_[mode].columns;
  *rows = s->modes_[mode].rows;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SplitterOutput::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN mode) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  if (mode >= s->modes_.size()) return EFI_UNSUPPORTED;
  EFI_STATUS status = s->ForEachDevice([&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t i) {
    // Turns the splitter's number into the device's own: in the example in RebuildModes, mode 1 is
    // 2 on the first device and 3 on the second.
    return o->SetMode(o, s->modes_[mode].device_modes[i]);
  });
  s->mode_.Mode = static_cast<INT32>(mode);
  s->mode_.CursorColumn = s->mode_.CursorRow = 0;
  s->SyncCursor();
  return status;
}

EFI_STATUS EFIAPI SplitterOutput::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                               UINTN attribute) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  // Bits 0 to 3 are the foreground and bits 4 to 6 the background, so 0x1F, white on blue, passes
  // and 0x80 is refused.
  if ((attribute & ~UINTN{0x7F}) != 0) return EFI_UNSUPPORTED;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  s->mode_.Attribute = static_cast<INT32>(attribute);
  return s->ForEachDevice(
      [&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->SetAttribute(o, attribute); });
}

EFI_STATUS EFIAPI SplitterOutput::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  EFI_STATUS status =
      s->ForEachDevice([&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->ClearScreen(o); });
  s->mode_.CursorColumn = s->mode_.CursorRow = 0;
  s->SyncCursor();
  return status;
}

EFI_STATUS EFIAPI SplitterOutput::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN column,
                                                    UINTN row) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  const Mode& mode = s->modes_[s->mode_.Mode];
  // Positions count from 0: in 80x25, column 79 and row 24 are the last accepted.
  if (column >= mode.columns || row >= mode.rows) return EFI_UNSUPPORTED;
  EFI_STATUS status = s->ForEachDevice(
      [&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->SetCursorPosition(o, column, row); });
  s->mode_.CursorColumn = static_cast<INT32>(column);
  s->mode_.CursorRow = static_cast<INT32>(row);
  // If the first device refused the move, its real position replaces the one just stored.
  s->SyncCursor();
  return status;
}

EFI_STATUS EFIAPI SplitterOutput::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This,
                                               BOOLEAN visible) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  SplitterOutput* s = OwnerOf<SplitterOutput>(This);
  // Stored even without devices, for those that join later.
  s->mode_.CursorVisible = visible;
  return s->ForEachDevice(
      [&](EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* o, size_t) { return o->EnableCursor(o, visible); });
}

}  // namespace emulator
