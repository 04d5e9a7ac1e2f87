// Connecting the console variables and keeping them in step with what
// connects: failing instances are removed, found devices are added.
#include "console/console_variables.h"

#include "console/console_defaults.h"
#include "core/bds_entry.h"
#include "devices/device_connection.h"
#include "devices/device_lookup.h"
#include "devices/device_matching.h"
#include "lib/device_path.h"
#include "lib/device_path_text.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "lib/wide_string.h"
#include "options/variable_access.h"
#include "protocols/console_markers.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

constexpr UINT32 kConsoleVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A console variable as read. `Path` is null when the variable is missing,
// empty or not a well-formed path: the operating system may have written
// anything, and only a value whose walk reaches its END_ENTIRE node inside
// its size is read as instances.
struct ConsoleValue {
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> Data;
  UINTN Size = 0;
  UINT32 Attributes = 0;
  BOOLEAN Malformed = false;

  const EFI_DEVICE_PATH_PROTOCOL* Path() const { return Malformed ? nullptr : Data.Get(); }
};

EFI_STATUS ReadConsoleValue(const CHAR16* name, ConsoleValue* value) {
  EFI_STATUS status = ReadGlobalVariable(name, &value->Attributes, &value->Size,
                                         reinterpret_cast<VOID**>(value->Data.Out()));
  if (EFI_ERROR(status)) return status;
  value->Malformed = value->Data && DevicePathSize(value->Data.Get(), value->Size) == 0;
  return EFI_SUCCESS;
}

// The instances of a well-formed value, each as a new single-instance path.
class InstanceWalk {
 public:
  explicit InstanceWalk(const ConsoleValue& value) : cursor_(value.Path()), remaining_(value.Size) {}

  // False at the end; *status is EFI_OUT_OF_RESOURCES when a copy failed.
  bool Next(PoolBuffer<EFI_DEVICE_PATH_PROTOCOL>* instance, EFI_STATUS* status) {
    if (cursor_ == nullptr) return false;
    UINTN size = 0;
    instance->Reset(NextDevicePathInstance(&cursor_, &remaining_, &size));
    if (*instance) return true;
    if (size != 0) *status = EFI_OUT_OF_RESOURCES;
    cursor_ = nullptr;
    return false;
  }

 private:
  const EFI_DEVICE_PATH_PROTOCOL* cursor_;
  UINTN remaining_;
};

bool ValueContains(const ConsoleValue& value, const EFI_DEVICE_PATH_PROTOCOL* path, EFI_STATUS* status) {
  InstanceWalk walk(value);
  for (PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> instance; walk.Next(&instance, status);) {
    if (DevicePathsEqual(instance.Get(), path)) return true;
  }
  return false;
}

bool HasProtocol(EFI_HANDLE handle, const EFI_GUID* protocol) {
  return handle != nullptr && HandleHasProtocol(handle, protocol);
}

// True when the handle that carries the whole display path has a text output.
bool DisplayPathHasTextOutput(const EFI_DEVICE_PATH_PROTOCOL* path) {
  EFI_DEVICE_PATH_PROTOCOL* remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(path);
  EFI_HANDLE handle = nullptr;
  if (EFI_ERROR(gBS->LocateDevicePath(&EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &remaining, &handle))) return false;
  return DevicePathSize(remaining) == sizeof(EFI_DEVICE_PATH_PROTOCOL);
}

// Connects one instance; true when it gives a console.
bool ConnectInstance(const EFI_DEVICE_PATH_PROTOCOL* instance) {
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> expanded(ExpandOrDuplicateDevicePath(instance));
  if (!expanded) return false;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = ConnectDevicePathFully(expanded.Get(), &handle);
  if (!IsDisplayDevicePath(instance)) return !EFI_ERROR(status);

  if (HasProtocol(handle, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID)) return true;
  if (handle == nullptr) return false;
  // The display's text output may come with a path of its own; the watch
  // adds that path to "ConOut".
  WatchForTextOutput();
  ConnectDisplayOutputs(handle, nullptr);
  CloseTextOutputWatch();
  // The graphics console may just have come up on this very path: keep it.
  return DisplayPathHasTextOutput(instance);
}

// Tries the default paths of "ConIn" or "ErrOut" one by one: each is added,
// and removed again when it does not connect.
EFI_STATUS ConnectDefaultConsoles(const CHAR16* name, const CONNECT_LIST_ENTRY* list) {
  EFI_STATUS result = EFI_NOT_FOUND;
  for (const CONNECT_LIST_ENTRY* entry = list; entry->DevicePathText != nullptr; ++entry) {
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> path;
    if (EFI_ERROR(TextToDevicePath(entry->DevicePathText, path.Out())) || !path) continue;
    // Of a packed expansion the first path is the one taken.
    PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> expanded(ExpandOrDuplicateDevicePath(path.Get()));
    if (!expanded) continue;
    AddConsoleDevicePath(name, expanded.Get());
    EFI_HANDLE handle = nullptr;
    if (EFI_ERROR(ConnectDevicePathFully(expanded.Get(), &handle))) {
      RemoveConsoleDevicePath(name, expanded.Get());
    } else {
      result = EFI_SUCCESS;
    }
  }
  return result;
}

// Calls visit(handle, path, status) for every handle of `protocol` that has a
// device path, until a visit returns false; *status is the caller's.
void ForEachHandleWithPath(const EFI_GUID* protocol, bool (*visit)(EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*, EFI_STATUS*),
                           EFI_STATUS* status) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(LocateHandlesByProtocol(protocol, &count, handles.Out()))) return;
  for (UINTN i = 0; i < count; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handles.Get()[i]);
    if (path != nullptr && !visit(handles.Get()[i], path, status)) return;
  }
}

}  // namespace

BOOLEAN IsDisplayDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  const EFI_DEVICE_PATH_PROTOCOL* last = LastDevicePathNode(DevicePath);
  return last != nullptr && last->Type == ACPI_DEVICE_PATH && last->SubType == ACPI_ADR_DP;
}

EFI_STATUS ConnectConsoleVariable(const CHAR16* Name) {
  const CONNECT_LIST_ENTRY* defaults = nullptr;
  bool conOut = Name != nullptr && WideStrCompare(Name, u"ConOut") == 0;
  if (Name == nullptr || (!conOut && !ConsoleDefaultList(Name, &defaults))) return EFI_INVALID_PARAMETER;

  EFI_STATUS status = ConnectConsoleDevices(Name);
  if (!EFI_ERROR(status)) return status;
  if (!conOut) return ConnectDefaultConsoles(Name, defaults);

  WatchForTextOutput();
  status = ConnectVgaControllers();
  CloseTextOutputWatch();
  return status;
}

EFI_STATUS ConnectConsoleDevices(const CHAR16* Name) {
  ConsoleValue value;
  if (EFI_ERROR(ReadConsoleValue(Name, &value))) return EFI_NOT_FOUND;
  // A value that is no well-formed path names nothing that connects; the
  // caller's defaults replace it.
  if (value.Malformed) return EFI_DEVICE_ERROR;

  EFI_STATUS result = EFI_SUCCESS;
  InstanceWalk walk(value);
  for (PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> instance; walk.Next(&instance, &result);) {
    if (ConnectInstance(instance.Get())) continue;
    RemoveConsoleDevicePath(Name, instance.Get());
    result = EFI_DEVICE_ERROR;
  }
  return result;
}

EFI_STATUS AddConsoleDevicePath(const CHAR16* Name, const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  ConsoleValue value;
  EFI_STATUS status = ReadConsoleValue(Name, &value);
  bool exists = !EFI_ERROR(status);
  if (!exists && status != EFI_NOT_FOUND) return status;

  status = EFI_SUCCESS;
  if (ValueContains(value, DevicePath, &status)) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  if (DevicePath == nullptr) return EFI_SUCCESS;
  if (DevicePathSize(DevicePath) == 0) return EFI_INVALID_PARAMETER;

  // A malformed value is replaced: none of it could be read as a console.
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> updated(AppendDevicePathInstance(value.Path(), DevicePath));
  if (!updated) return EFI_OUT_OF_RESOURCES;
  return WriteGlobalVariable(Name, exists ? value.Attributes : kConsoleVariableAttributes,
                             DevicePathSize(updated.Get()), updated.Get());
}

EFI_STATUS RemoveConsoleDevicePath(const CHAR16* Name, const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  ConsoleValue value;
  EFI_STATUS status = ReadConsoleValue(Name, &value);
  if (EFI_ERROR(status)) return status;
  // Nothing can be told apart in a malformed value, so nothing is removed.
  if (value.Malformed) return EFI_NOT_FOUND;

  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> kept;
  status = EFI_SUCCESS;
  InstanceWalk walk(value);
  for (PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> instance; walk.Next(&instance, &status);) {
    if (DevicePathsEqual(instance.Get(), DevicePath)) continue;
    kept.Reset(AppendDevicePathInstance(kept.Get(), instance.Get()));
    if (!kept) return EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) return status;
  return WriteGlobalVariable(Name, value.Attributes, DevicePathSize(kept.Get()), kept.Get());
}

void CollectAllConsoles() {
  ForEachHandleWithPath(
      &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
      [](EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL* path, EFI_STATUS*) {
        AddConsoleDevicePath(u"ConIn", path);
        return true;
      },
      nullptr);
  ForEachHandleWithPath(
      &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID,
      [](EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL* path, EFI_STATUS*) {
        if (IsDisplayDevicePath(path)) return true;  // displays join "ConOut" through the watch only
        AddConsoleDevicePath(u"ConOut", path);
        AddConsoleDevicePath(u"ErrOut", path);
        return true;
      },
      nullptr);
}

EFI_STATUS AddHotPlugInputDevices() {
  EFI_STATUS status = EFI_SUCCESS;
  ForEachHandleWithPath(
      &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
      [](EFI_HANDLE handle, EFI_DEVICE_PATH_PROTOCOL* path, EFI_STATUS* result) {
        if (!HasProtocol(handle, &HOT_PLUG_DEVICE_GUID)) return true;
        *result = AddConsoleDevicePath(u"ConIn", path);
        return !EFI_ERROR(*result);
      },
      &status);
  return status;
}

}  // namespace bootmanager
