// The programs that the images of a scenario's board name: the drivers
// linked into the emulator, the platform's variable driver, and the OS
// loaders, shells and setup programs on its disks and in its firmware
// volume, which act as the scenario says once the core has recorded how
// they were started.
#pragma once

#include "emulator/core/image_services.h"
#include "emulator/runtime/runtime_services.h"
#include "emulator/scenario/scenario.h"

namespace emulator {

// The PI architectural protocols the variable driver installs once the
// variable services work; drivers that write variables depend on them.
inline constexpr EFI_GUID EFI_VARIABLE_ARCH_PROTOCOL_GUID = {
    0x1E5668E2, 0x8481, 0x11D4, {0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
inline constexpr EFI_GUID EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID = {
    0x6441F818, 0x6362, 0x4E44, {0xB5, 0x70, 0x7D, 0xBA, 0x31, 0xDD, 0x24, 0x53}};

// Program names of the built-in images.
inline constexpr char kBootManagerDriverProgram[] = "BootManagerDriver";
inline constexpr char kPlatformDataDriverProgram[] = "PlatformDataDriver";
inline constexpr char kVariableDriverProgram[] = "variable-driver";

// Registers every program the board and the scenario name, for boot `index`.
void RegisterScenarioPrograms(ImageServices& images, const Scenario& scenario, size_t index,
                              RuntimeServices& runtime);

}  // namespace emulator
