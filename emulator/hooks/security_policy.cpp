/*
 * Publishes a file-authentication protocol whose every verdict is the status the test has set. The
 * interface lies inside the object itself, so the object must outlive its use by booting code.
 */
#include "emulator/hooks/security_policy.h"

#include "emulator/core/platform.h"

namespace emulator {

SecurityPolicy::SecurityPolicy() {
  record_.protocol.FileAuthentication = FileAuthentication;
  record_.owner = this;
}

EFI_STATUS SecurityPolicy::Install() {
  EFI_HANDLE handle = nullptr;
  return Platform::Current().BootServices()->InstallProtocolInterface(&handle, &EFI_SECURITY2_ARCH_PROTOCOL_GUID,
                                                                      EFI_NATIVE_INTERFACE, &record_.protocol);
}

EFI_STATUS EFIAPI SecurityPolicy::FileAuthentication(const EFI_SECURITY2_ARCH_PROTOCOL* This,
                                                     const EFI_DEVICE_PATH_PROTOCOL*, VOID* FileBuffer,
                                                     UINTN FileSize, BOOLEAN) noexcept {
  if (This == nullptr || FileBuffer == nullptr) return EFI_INVALID_PARAMETER;
  // `protocol` is the record's first member, so This is also the record's address.
  SecurityPolicy* owner = reinterpret_cast<const Record*>(This)->owner;
  try {
    // Stored before the verdict, so refused files are listed too; calls with a null buffer are
    // not.
    owner->sizes_.push_back(FileSize);
  } catch (...) {
    return EFI_OUT_OF_RESOURCES;
  }
  return owner->answer_;
}

}  // namespace emulator
