// The UEFI and PI core definitions most code needs.
#pragma once

#include "uefi/base_types.h"
#include "uefi/boot_services.h"
#include "uefi/device_path.h"
#include "uefi/dxe_services.h"
#include "uefi/hob.h"
#include "uefi/memory.h"
#include "uefi/runtime_services.h"
#include "uefi/system_table.h"
