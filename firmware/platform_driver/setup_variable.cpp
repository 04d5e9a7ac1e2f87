#include "setup_variable.h"

#include "protocols/setup_variables.h"
#include "services.h"

namespace ovmfplatform {

EFI_STATUS ProvideSetupVariable() {
  UINTN size = 0;
  UINT32 attributes = 0;
  const EFI_STATUS status = gRT->GetVariable(SETUP_VARIABLE_NAME, &SETUP_VARIABLE_GUID, &attributes, &size, nullptr);
  if (status != EFI_NOT_FOUND) return EFI_SUCCESS;
  UINT8 value[SETUP_VARIABLE_SIZE] = {};
  // Volatile: it stands in for this boot only and leaves the flash store
  // as the firmware keeps it.
  return gRT->SetVariable(SETUP_VARIABLE_NAME, &SETUP_VARIABLE_GUID,
                          EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof(value), value);
}

}  // namespace ovmfplatform
