// Placeholder for the boot option providers: a platform with no device class to offer.
#include "devices/boot_option_providers.h"

namespace bootmanager {

void RegisterBootOptionProviders() {}

}  // namespace bootmanager
