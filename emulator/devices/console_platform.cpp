/*
 * Installs marker GUIDs on text devices whose device path is listed in a console variable, and
 * takes them off again on Stop. Supported and Start each work out the missing marks afresh, by
 * reading the variable and walking its path instances. Start records what it installed in marked_,
 * and that record decides what Supported answers for a device already taken and what Stop removes.
 */
#include "emulator/devices/console_platform.h"

#include <algorithm>
#include <cstring>

#include "emulator/core/path_bytes.h"
#include "emulator/core/platform.h"
#include "uefi/protocols/console_device.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"

namespace emulator {

bool InstancesContain(const UINT8* value, UINTN size, const EFI_DEVICE_PATH_PROTOCOL* path) {
  UINTN wanted = path_bytes::InstanceSize(path);
  if (wanted == path_bytes::kMalformed) return false;
  UINTN start = 0;
  UINTN at = 0;
  while (at + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= size) {
    const auto* node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(value + at);
    UINTN length = DevicePathNodeLength(node);
    // A node shorter than its header would never move the walk; one longer than the rest does not fit.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > size - at) return false;
    if (node->Type == END_DEVICE_PATH_TYPE) {
      // Neither size counts the end node. With a 30-byte first instance and a 4-byte end node,
      // bytes 0 to 29 are compared and the next instance starts at 34.
      if (at - start == wanted && std::memcmp(value + start, path, wanted) == 0) return true;
      if (node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) return false;
      start = at + length;
    }
    at += length;
  }
  // Reached when the value runs out before its final end node; an instance left open there is not
  // compared.
  return false;
}

ConsolePlatform::ConsolePlatform(ConsoleKind kind)
    : EmulatedDriver(kind == ConsoleKind::Input ? "ConsolePlatformIn" : "ConsolePlatformOut"),
      kind_(kind),
      text_protocol_(kind == ConsoleKind::Input ? &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID
                                                : &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID) {}

bool ConsolePlatform::VariableNames(const CHAR16* variable, const EFI_DEVICE_PATH_PROTOCOL* path) {
  EFI_RUNTIME_SERVICES* rt = Platform::Current().SystemTable()->RuntimeServices;
  UINTN size = 0;
  UINT32 attributes = 0;
  // With a size of 0 the service reports the size needed; a variable that does not exist gives
  // another status and names nothing.
  EFI_STATUS status = rt->GetVariable(variable, &EFI_GLOBAL_VARIABLE_GUID, &attributes, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size == 0) return false;
  value_.resize(size);
  status = rt->GetVariable(variable, &EFI_GLOBAL_VARIABLE_GUID, &attributes, &size, value_.data());
  if (EFI_ERROR(status)) return false;
  return InstancesContain(value_.data(), std::min<UINTN>(size, value_.size()), path);
}

ConsolePlatform::Marks ConsolePlatform::MissingMarks(EFI_HANDLE controller) {
  Marks marks;
  VOID* path = nullptr;
  if (!Has(controller, *text_protocol_) || EFI_ERROR(Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &path,
                                                          controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL)))
    return marks;
  auto* device_path = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  struct Variable {
    const CHAR16* name;
    const EFI_GUID* mark;
  };
  const Variable input[] = {{u"ConIn", &EFI_CONSOLE_IN_DEVICE_GUID}};
  const Variable output[] = {{u"ConOut", &EFI_CONSOLE_OUT_DEVICE_GUID},
                             {u"ErrOut", &EFI_STANDARD_ERROR_DEVICE_GUID}};
  auto check = [&](const Variable& v) {
    // A mark already present is skipped without reading the variable. The output table's two rows
    // are as many as guids can hold.
    if (!Has(controller, *v.mark) && VariableNames(v.name, device_path)) marks.guids[marks.count++] = v.mark;
  };
  if (kind_ == ConsoleKind::Input) {
    for (const auto& v : input) check(v);
  } else {
    for (const auto& v : output) check(v);
  }
  // A look only: asking again must not pile up opens on a device this driver may never take.
  Close(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, controller);
  return marks;
}

EFI_STATUS ConsolePlatform::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  // Tested first, because a device that has its marks may have none missing and would then look
  // unsupported.
  for (const auto& m : marked_)
    if (m.handle == controller) return EFI_ALREADY_STARTED;
  return MissingMarks(controller).count == 0 ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

EFI_STATUS ConsolePlatform::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL*) {
  Marks marks = MissingMarks(controller);
  if (marks.count == 0) return EFI_UNSUPPORTED;
  VOID* text = nullptr;
  // Opened before any mark goes on, so a refused open leaves nothing to undo.
  EFI_STATUS status = Open(controller, *text_protocol_, &text, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  Marked marked{controller, {}};
  for (size_t i = 0; i < marks.count; ++i) {
    EFI_HANDLE handle = controller;
    // A mark that fails to install is left out of the record, so Stop will not try to remove it.
    if (!EFI_ERROR(emulator::BootServices()->InstallProtocolInterface(&handle, marks.guids[i],
                                                                      EFI_NATIVE_INTERFACE, nullptr)))
      marked.marks.guids[marked.marks.count++] = marks.guids[i];
  }
  // One mark out of two is enough to succeed; with none, the BY_DRIVER open is given back.
  if (marked.marks.count == 0) {
    CloseDriverOpens(controller);
    return EFI_DEVICE_ERROR;
  }
  marked_.push_back(marked);
  return EFI_SUCCESS;
}

EFI_STATUS ConsolePlatform::Stop(EFI_HANDLE controller, UINTN, EFI_HANDLE*) {
  auto it =
      std::find_if(marked_.begin(), marked_.end(), [&](const Marked& m) { return m.handle == controller; });
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (it == marked_.end()) return EFI_SUCCESS;
  while (it->marks.count > 0) {
    // Marks come off last to first, and the count drops only after success. If one fails, the text
    // protocol stays open and the record keeps the marks still installed, so a later Stop resumes
    // there.
    EFI_STATUS status = emulator::BootServices()->UninstallProtocolInterface(
        controller, it->marks.guids[it->marks.count - 1], nullptr);
    if (EFI_ERROR(status)) return status;
    --it->marks.count;
  }
  CloseDriverOpens(controller);
  marked_.erase(it);
  return EFI_SUCCESS;
}

}  // namespace emulator
