/*
 * Fetches UEFI variables at whatever size the firmware holds and supplies built-in bytes for setup
 * variables that cannot be used. A ConfigurationVariable starts out viewing its defaults and
 * switches to the stored value only when ReadConfigurationVariable succeeds. The choice covers the
 * whole variable, so stored and default bytes are not mixed.
 */
#include "acpi/configuration_variables.h"

#include "protocols/setup_variables.h"
#include "service_tables.h"

namespace platformdata {
namespace {

// The defaults exist only in memory; of their bytes the driver reads only
// the ones set here.
struct SaPpiDefaults {
  UINT8 bytes[SA_PPI_SETUP_VARIABLE_SIZE];
  constexpr SaPpiDefaults() : bytes() { bytes[0x33] = 2; }
};
struct PchProtocolDefaults {
  UINT8 bytes[PCH_PROTOCOL_SETUP_VARIABLE_SIZE];
  constexpr PchProtocolDefaults() : bytes() {
    bytes[0x62] = 3;
    // WriteComponentFields packs the low bits of these four bytes into one field, so the defaults
    // give 1 + 2 + 4 + 8 = 0x0F there.
    for (UINTN i = 0x66; i <= 0x69; ++i) bytes[i] = 1;
  }
};
struct PchPpiDefaults {
  UINT8 bytes[PCH_PPI_SETUP_VARIABLE_SIZE];
  constexpr PchPpiDefaults() : bytes() { bytes[0x18] = 1; }
};

constexpr SaPpiDefaults kSaPpiDefaults;
constexpr PchProtocolDefaults kPchProtocolDefaults;
constexpr UINT8 kDptfProtocolDefaults[DPTF_PROTOCOL_SETUP_VARIABLE_SIZE] = {};
constexpr PchPpiDefaults kPchPpiDefaults;

}  // namespace

EFI_STATUS ReadConfigurationVariable(const CHAR16* name, const EFI_GUID& guid, UINTN minimumSize, UINT32* attributes,
                                     PoolPtr<UINT8>* value, UINTN* size) {
  UINTN stored = 0;
  EFI_STATUS status = gRT->GetVariable(name, &guid, attributes, &stored, nullptr);
  if (status == EFI_SUCCESS) stored = 0;  // an empty value
  else if (status != EFI_BUFFER_TOO_SMALL) return status;
  if (stored < minimumSize) return EFI_BAD_BUFFER_SIZE;
  PoolPtr<UINT8> buffer = AllocateOwned<UINT8>(stored);
  if (!buffer) return EFI_OUT_OF_RESOURCES;
  // In: the buffer's capacity; out: the bytes written. A value that grew since the first call
  // makes this one fail, and one that shrank is caught by the check below.
  UINTN read = stored;
  status = gRT->GetVariable(name, &guid, attributes, &read, buffer.Get());
  if (EFI_ERROR(status)) return status;
  // The value may have changed in between; only what was read counts.
  if (read > stored || read < minimumSize) return EFI_BAD_BUFFER_SIZE;
  *size = read;
  // Ownership moves to the caller only here, so `value` and `size` stay untouched on every error.
  value->Reset(buffer.Release());
  return EFI_SUCCESS;
}

ConfigurationVariable::ConfigurationVariable(const CHAR16* name, const EFI_GUID& guid, UINTN usedSize,
                                             ByteView defaults)
    : view_(defaults) {
  UINTN size = 0;
  // The view points into stored_ or into the caller's defaults, so the defaults must outlive this
  // object.
  if (!EFI_ERROR(ReadConfigurationVariable(name, guid, usedSize, nullptr, &stored_, &size)))
    view_ = ByteView(stored_.Get(), size);
}

UINT8 ConfigurationVariable::Byte(UINTN offset) const {
  UINT8 value = 0;
  view_.Read8(offset, &value);
  return value;
}

ByteView SaPpiSetupDefaults() { return ByteView(kSaPpiDefaults.bytes, sizeof kSaPpiDefaults.bytes); }
ByteView PchProtocolSetupDefaults() {
  return ByteView(kPchProtocolDefaults.bytes, sizeof kPchProtocolDefaults.bytes);
}
ByteView DptfProtocolSetupDefaults() { return ByteView(kDptfProtocolDefaults, sizeof kDptfProtocolDefaults); }
ByteView PchPpiSetupDefaults() { return ByteView(kPchPpiDefaults.bytes, sizeof kPchPpiDefaults.bytes); }

}  // namespace platformdata
