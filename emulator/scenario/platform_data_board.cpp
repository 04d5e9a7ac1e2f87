/*
 * Copies a board into the emulated platform: each PCI function with its configuration bytes, at
 * the bus number that NumberPciBuses worked out, then the BIOS version as a firmware volume.
 */
#include "emulator/scenario/platform_data_board.h"

#include "emulator/services/bios_version_file.h"

namespace emulator {

void AddBoardToPlatformData(const BoardDescription& board, Platform& platform,
                            PlatformDataServices& services) {
  PciExpressSpace& space = services.PciExpress();
  for (const NumberedPciFunction& numbered : NumberPciBuses(board)) {
    const board::PciFunction& function = *numbered.function;
    // The last node of the location supplies the device and function numbers; the bus comes from
    // the numbering.
    const board::PciNode& node = function.location.back();
    space.AddFunction(numbered.bus, node.device, node.function, function.vendor_id, function.device_id);
    const auto config = board::ConfigSpaceBytes(function);
    for (size_t offset = 0; offset < config.size(); ++offset)
      space.Write8(numbered.bus, node.device, node.function, static_cast<UINT16>(offset), config[offset]);
    // Has to follow the copy above, which starts at offset 0 and could otherwise overwrite these
    // registers with the board's own bytes.
    if (function.IsBridge()) {
      // The bridge's bus-number registers, as the bus walk programmed them.
      space.Write8(numbered.bus, node.device, node.function, 0x18, numbered.bus);
      space.Write8(numbered.bus, node.device, node.function, 0x19, numbered.secondary_bus);
      space.Write8(numbered.bus, node.device, node.function, 0x1A, numbered.secondary_bus);
    }
  }
  // A board without a BIOS id gets no such volume at all.
  if (!board.bios_id.empty())
    platform.Dxe().AddFirmwareVolume(
        {kPlatformDataVolumeGuid, {BiosVersionFile(BiosVersionSection(board.bios_id))}});
}

}  // namespace emulator
