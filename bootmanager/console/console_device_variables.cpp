// The console device variables, built from the handle database.
#include "console/console_device_variables.h"

#include "lib/device_path.h"
#include "lib/pool_buffer.h"
#include "lib/service_tables.h"
#include "options/variable_access.h"
#include "options/variable_attributes.h"
#include "uefi/protocols/simple_text_input.h"
#include "uefi/protocols/simple_text_output.h"

namespace bootmanager {
namespace {

// The device paths of every handle with `protocol`, as one multi-instance
// path; null with EFI_SUCCESS when no such handle has a path.
EFI_STATUS CollectDevicePaths(const EFI_GUID* protocol, PoolBuffer<EFI_DEVICE_PATH_PROTOCOL>* paths) {
  UINTN count = 0;
  PoolBuffer<EFI_HANDLE> handles;
  if (EFI_ERROR(LocateHandlesByProtocol(protocol, &count, handles.Out()))) return EFI_SUCCESS;
  for (UINTN i = 0; i < count; ++i) {
    // A handle without a path, such as a console splitter's, is no device.
    const EFI_DEVICE_PATH_PROTOCOL* path = DevicePathOfHandle(handles.Get()[i]);
    if (path == nullptr || DevicePathSize(path) == 0) continue;
    paths->Reset(AppendDevicePathInstance(paths->Get(), path));
    if (!*paths) return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Publish(const CHAR16* name, const EFI_GUID* protocol) {
  PoolBuffer<EFI_DEVICE_PATH_PROTOCOL> paths;
  EFI_STATUS status = CollectDevicePaths(protocol, &paths);
  if (EFI_ERROR(status)) return status;
  status = WriteGlobalVariable(name, kVolatileVariable, DevicePathSize(paths.Get()), paths.Get());
  // Deleting what is not there is no failure.
  return status == EFI_NOT_FOUND && !paths ? EFI_SUCCESS : status;
}

}  // namespace

EFI_STATUS PublishConsoleDeviceVariables() {
  struct DeviceVariable {
    const CHAR16* Name;
    const EFI_GUID* Protocol;
  };
  const DeviceVariable variables[] = {
      {u"ConInDev", &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID},
      {u"ConOutDev", &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID},
      {u"ErrOutDev", &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID},
  };
  EFI_STATUS result = EFI_SUCCESS;
  for (const DeviceVariable& variable : variables) {
    const EFI_STATUS status = Publish(variable.Name, variable.Protocol);
    if (EFI_ERROR(status) && !EFI_ERROR(result)) result = status;
  }
  return result;
}

}  // namespace bootmanager
