// FFS files of our own for the DXE volume: drivers with their dependency
// expression and applications, each with its PE32 image and its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "firmware/tools/firmware_volume.h"

namespace firmware {

// Dependency expression opcodes.
inline constexpr uint8_t kDepexPush = 0x02;
inline constexpr uint8_t kDepexAnd = 0x03;
inline constexpr uint8_t kDepexTrue = 0x06;
inline constexpr uint8_t kDepexEnd = 0x08;

// The expression "every one of these protocols is installed"; TRUE when the
// list is empty.
std::vector<uint8_t> DepexAllOf(const std::vector<Guid>& protocols);

// BootManagerDriver writes variables in its entry point: it must wait for
// the variable and variable-write architectural protocols, or SetVariable
// is not there yet.
std::vector<uint8_t> BootManagerDepex();

FfsFile MakeDriverFile(const FirmwareVolume& volume, const Guid& name, const std::vector<uint8_t>& pe32,
                       const std::vector<uint8_t>& depex, const std::u16string& ui_name);
// A freeform file whose body is the given section stream as it stands (for
// example the ACPI table storage file: one raw section per table).
FfsFile MakeFreeformFile(const FirmwareVolume& volume, const Guid& name, const std::vector<uint8_t>& sections);
FfsFile MakeApplicationFile(const FirmwareVolume& volume, const Guid& name, const std::vector<uint8_t>& pe32,
                            const std::u16string& ui_name);

// Puts the file in place of the one with the same name, or at the end.
void PutFile(FirmwareVolume* volume, FfsFile file);

}  // namespace firmware
