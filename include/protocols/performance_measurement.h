// PERFORMANCE_MEASUREMENT_PROTOCOL: the platform's recorder of step timings.
// Member 0 starts a measurement, member 1 ends one; the recorder takes the
// time itself when the timestamp is 0.
#pragma once

#include "uefi/base_types.h"

inline constexpr EFI_GUID PERFORMANCE_MEASUREMENT_PROTOCOL_GUID = {
    0xFFECFFFF, 0x923C, 0x14D2, {0x9E, 0x3F, 0x22, 0xA0, 0xC9, 0x69, 0x56, 0x3B}};

struct PERFORMANCE_MEASUREMENT_PROTOCOL;

typedef EFI_STATUS(EFIAPI* PERFORMANCE_MEASUREMENT_MARK)(PERFORMANCE_MEASUREMENT_PROTOCOL* This,
                                                         EFI_HANDLE Handle, const CHAR16* Token,
                                                         const CHAR16* Module, UINT64 Timestamp);

struct PERFORMANCE_MEASUREMENT_PROTOCOL {
  PERFORMANCE_MEASUREMENT_MARK StartMeasurement;
  PERFORMANCE_MEASUREMENT_MARK EndMeasurement;
};
