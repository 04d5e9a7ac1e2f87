// The eleven boot option provider instances, in the order they are installed.
#pragma once

#include "protocols/boot_option_provider.h"

namespace bootmanager {

constexpr UINTN kBootOptionProviderCount = 11;

struct BOOT_OPTION_PROVIDER_REGISTRATION {
  const EFI_GUID* Guid;
  BOOT_OPTION_PROVIDER_PROTOCOL* Provider;
};

extern const BOOT_OPTION_PROVIDER_REGISTRATION BootOptionProviders[kBootOptionProviderCount];

}  // namespace bootmanager
