/*
 * Replays a scripted list of authentication results through a protocol and writes the variable
 * that arms it. Authenticate finds its object from the interface pointer, and the list of recorded
 * TPLs doubles as the attempt counter. SetResults does not reset that counter, so a list set after
 * some calls is entered partway.
 */
#include "emulator/hooks/pre_boot_authentication.h"

#include "emulator/core/platform.h"

namespace emulator {

PreBootAuthentication::PreBootAuthentication() {
  record_.protocol.Authenticate = Authenticate;
  record_.owner = this;
}

EFI_STATUS PreBootAuthentication::Install() {
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(&handle, &PBA_PROTOCOL_GUID,
                                                                      EFI_NATIVE_INTERFACE, &record_.protocol);
}

EFI_STATUS PreBootAuthentication::Arm(VariableStore& store, UINT8 armed, size_t size) {
  std::vector<UINT8> value(size, 0);
  // A value too short to reach the armed byte is written as all zeros.
  if (size > kPbaStatusArmedOffset) value[kPbaStatusArmedOffset] = armed;
  return store.Set(PBA_STATUS_VARIABLE_NAME, PBA_STATUS_VARIABLE_GUID,
                   EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, value);
}

EFI_STATUS EFIAPI PreBootAuthentication::Authenticate(PBA_PROTOCOL* This, UINT64* Out) noexcept {
  if (This == nullptr || Out == nullptr) return EFI_INVALID_PARAMETER;
  // Works because protocol is the first member of Record.
  PreBootAuthentication* owner = reinterpret_cast<Record*>(This)->owner;
  *Out = 0;
  const size_t attempt = owner->tpls_.size();
  try {
    owner->tpls_.push_back(Platform::Current().Events().CurrentTpl());
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (owner->results_.empty()) return EFI_SUCCESS;
  // With two results, attempts 0, 1 and 2 give entries 0, 1 and 1.
  return owner->results_[attempt < owner->results_.size() ? attempt : owner->results_.size() - 1];
}

}  // namespace emulator
