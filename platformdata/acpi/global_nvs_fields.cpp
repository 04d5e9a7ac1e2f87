/*
 * Turns setup values, constants and hardware registers into bytes at fixed offsets of the GNVS
 * area. The writers hold no state and check no bounds: the caller passes an area that reaches past
 * the highest offset used, 0x1C4, and has been zeroed, since fields with nothing to store are
 * skipped. WriteSetupFields, WriteChipsetFields and WriteComponentFields touch separate offsets,
 * and WriteHandOverFields can be repeated later because it reads its registers afresh.
 */
#include "acpi/global_nvs_fields.h"

#include "acpi/configuration_variables.h"
#include "hardware_access.h"
#include "protocols/setup_variables.h"

namespace platformdata {
namespace {

// Stored low byte first and one byte at a time, since fields such as 0xA7 and 0x15B lie at odd
// offsets.
void Put16(UINT8* area, UINTN offset, UINT16 value) {
  area[offset] = static_cast<UINT8>(value);
  area[offset + 1] = static_cast<UINT8>(value >> 8);
}

void Put32(UINT8* area, UINTN offset, UINT32 value) {
  for (UINTN i = 0; i < 4; ++i) area[offset + i] = static_cast<UINT8>(value >> (8 * i));
}

// Pairs of (area offset, "Setup" offset) copied unchanged.
struct SetupCopy {
  // Area offsets can exceed 0xFF, so they need 16 bits here and in Constant; "Setup" offsets fit
  // in 8.
  UINT16 area;
  UINT8 setup;
};
constexpr SetupCopy kSetupCopies[] = {
    {0x12, 0x5E}, {0x13, 0x61}, {0x14, 0x60}, {0x15, 0x62}, {0x16, 0x63}, {0x17, 0x64}, {0x18, 0x65},
    {0x19, 0x66}, {0x26, 0xBD}, {0x37, 0x6E}, {0x38, 0x6F}, {0x69, 0x68}, {0x6E, 0x69}, {0x74, 0x6A},
    {0xA9, 0x03}, {0xAE, 0x00}, {0xAF, 0x06}, {0xB0, 0x0E}, {0xB1, 0x0F}, {0xB2, 0x07}, {0xB3, 0x0B},
    {0xB4, 0x0C}, {0xB5, 0x0D}, {0xBA, 0x10}, {0xBB, 0x11}, {0xE0, 0x02}, {0xE2, 0x45},
};

// Pairs of (area offset, value) for the constant fields that are not zero.
struct Constant {
  UINT16 area;
  UINT8 value;
};
constexpr Constant kConstants[] = {
    {0x1F, 100},  {0x22, 84},   {0x25, 1},    {0x28, 1},    {0x68, 100},  {0x98, 1},    {0xE3, 31},
    {0xE4, 27},   {0x157, 0x47}, {0x158, 0x4F}, {0x159, 0x3F}, {0x15A, 0x47}, {0x169, 0x47}, {0x16A, 0x4F},
    {0x16B, 1},   {0x19E, 31},  {0x1A2, 100}, {0x1A3, 75},
};

// Thermal level from "Setup" byte 0x0C: levels 1-5 give 20 % steps, 6 full.
constexpr UINT8 kThermalLevel = 0x0C;

// The thermal device (bus 0, device 0x1F, function 6).
constexpr UINT8 kThermalDevice = 0x1F;
constexpr UINT8 kThermalFunction = 6;

}  // namespace

// The table copies come first because the thermal code below may replace byte 0x69. Byte 0x9A is
// left alone unless "Setup" byte 0xC5 is exactly 1; with all four enables at 1 it becomes 15 * 2 +
// 0x11 = 0x2F.
void WriteSetupFields(UINT8* area, const UINT8* setup) {
  for (const SetupCopy& copy : kSetupCopies) area[copy.area] = setup[copy.setup];
  for (const Constant& constant : kConstants) area[constant.area] = constant.value;

  // Level 3 stores 2 at 0x69 and 60 at 0x6A. Level 6 keeps the 0x69 copied from "Setup" byte 0x68
  // and stores 100; a level above 6 also keeps the copy but stores 0.
  const UINT8 level = setup[kThermalLevel];
  if (level == 0) area[0x69] = 0;
  else if (level <= 5) area[0x69] = 2;
  area[0x6A] = (level >= 1 && level <= 5) ? static_cast<UINT8>(level * 20) : (level == 6 ? 100 : 0);

  // The C-state bits: 0x11 with the four enables of bytes 0xC6-0xC9 above
  // it, when byte 0xC5 turns them on.
  if (setup[0xC5] == 1)
    area[0x9A] = static_cast<UINT8>(((((setup[0xC9] * 2 + setup[0xC8]) * 2 + setup[0xC7]) * 2 + setup[0xC6]) * 2) +
                                    0x11);

  // "Setup" bytes 0x34, 0x12 form 0x1234 and land in the same order at 0xA7 and 0xA8.
  Put16(area, 0xA7, static_cast<UINT16>(setup[0x01] * 256 + setup[0x00]));
}

void WriteChipsetFields(UINT8* area, UINTN processorCount, UINT64 memoryControllerBase) {
  area[0x29] = static_cast<UINT8>(processorCount);
  // Bit 4 of the register alone becomes 0 or 1.
  area[0x3C] = (PciExpressRead8(0, 0, 0, 0x54) >> 4) & 1;
  area[0xBD] = static_cast<UINT8>(MmioRead16(memoryControllerBase + 0xC0F) & 7);
}

void WriteComponentFields(UINT8* area) {
  // With an empty default view, a missing or short "System" variable makes this field 0.
  const ConfigurationVariable system(PLATFORM_SYSTEM_VARIABLE_NAME, PLATFORM_SYSTEM_VARIABLE_GUID,
                                     PLATFORM_SYSTEM_VARIABLE_SIZE, ByteView());
  area[0x78] = system.Byte(0x0B);

  // The size asked for is the last offset read plus one: byte 0x33 needs 0x34 bytes. Reading a
  // further byte means raising it too.
  const ConfigurationVariable saPpi(SA_PPI_SETUP_VARIABLE_NAME, SA_PPI_SETUP_VARIABLE_GUID, 0x34,
                                    SaPpiSetupDefaults());
  area[0xBC] = saPpi.Byte(0x33);

  const ConfigurationVariable pch(PCH_PROTOCOL_SETUP_VARIABLE_NAME, PCH_PROTOCOL_SETUP_VARIABLE_GUID, 0x6A,
                                  PchProtocolSetupDefaults());
  area[0x1B2] = pch.Byte(0x62);
  // One bit per byte, 0x66 lowest: values 1, 0, 1, 0 give 5.
  area[0x1B3] = static_cast<UINT8>((pch.Byte(0x66) & 1) | ((pch.Byte(0x67) & 1) << 1) | ((pch.Byte(0x68) & 1) << 2) |
                                   ((pch.Byte(0x69) & 1) << 3));

  const ConfigurationVariable dptf(DPTF_PROTOCOL_SETUP_VARIABLE_NAME, DPTF_PROTOCOL_SETUP_VARIABLE_GUID, 5,
                                   DptfProtocolSetupDefaults());
  area[0x1C4] = dptf.Byte(4);
}

// The mask clears bits 12-15 and 28-31, leaving family, model and stepping with their extended
// parts.
void WriteProcessorSignature(UINT8* area) { Put32(area, 0x15B, AsmCpuid(1).Eax & 0x0FFF0FFF); }

void WriteHandOverFields(UINT8* area) {
  // The low 12 bits are not part of the 4 KiB aligned base: 0xFED08004 is stored as 0xFED08000.
  Put32(area, 0x15F, PciExpressRead32(0, kThermalDevice, kThermalFunction, 0x40) & ~UINT32{0xFFF});
  Put32(area, 0x163, PciExpressRead32(0, kThermalDevice, kThermalFunction, 0x44));
}

}  // namespace platformdata
