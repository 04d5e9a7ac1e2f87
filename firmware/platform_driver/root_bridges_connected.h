// OVMF installs QEMU's ACPI tables only once its boot manager has connected
// the PCI root bridges (so that the tables match the resources PCI
// enumeration assigned), which it announces by signalling an event group of
// its own. Our boot manager knows nothing of that group; this driver signals
// it when the boot manager's ConnectDevices milestone has ended.
#pragma once

#include "uefi/base_types.h"

namespace ovmfplatform {

// Signals the group on the first call; later calls do nothing.
void SignalRootBridgesConnected();

}  // namespace ovmfplatform
