// The configuration variables this driver reads: each is read with its real
// size (size first, then the value), never written.
#pragma once

#include "byte_view.h"
#include "memory.h"
#include "uefi/uefi.h"

namespace platformdata {

// Reads `name` into an owned pool buffer of its stored size. EFI_BAD_BUFFER_SIZE
// when the value is shorter than `minimumSize`: bytes past its end would be
// read otherwise.
EFI_STATUS ReadConfigurationVariable(const CHAR16* name, const EFI_GUID& guid, UINTN minimumSize, UINT32* attributes,
                                     PoolPtr<UINT8>* value, UINTN* size);

// A setup variable with built-in defaults: the stored value when it can be
// read and holds every byte the driver uses, the defaults otherwise.
class ConfigurationVariable {
 public:
  ConfigurationVariable(const CHAR16* name, const EFI_GUID& guid, UINTN usedSize, ByteView defaults);
  ConfigurationVariable(const ConfigurationVariable&) = delete;
  ConfigurationVariable& operator=(const ConfigurationVariable&) = delete;

  // 0 for a byte outside the value (never for the bytes the driver uses).
  UINT8 Byte(UINTN offset) const;

 private:
  PoolPtr<UINT8> stored_;
  ByteView view_;
};

// The built-in defaults of the setup variables that have them.
ByteView SaPpiSetupDefaults();
ByteView PchProtocolSetupDefaults();
ByteView DptfProtocolSetupDefaults();
ByteView PchPpiSetupDefaults();

}  // namespace platformdata
