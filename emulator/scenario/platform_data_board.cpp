#include "emulator/scenario/platform_data_board.h"

#include <map>

#include "emulator/services/bios_version_file.h"

namespace emulator {
namespace {

using Location = std::vector<board::PciNode>;

}  // namespace

void AddBoardToPlatformData(const BoardDescription& board, Platform& platform, PlatformDataServices& services) {
  PciExpressSpace& space = services.PciExpress();
  std::map<Location, UINT8> secondary_bus;  // bridge -> its secondary bus
  UINT8 next_bus = 1;
  for (const board::PciFunction& function : board.pci) {
    UINT8 bus = 0;
    if (function.location.size() > 1) {
      auto parent = secondary_bus.find(Location(function.location.begin(), function.location.end() - 1));
      if (parent == secondary_bus.end()) continue;  // the board file checks this; a C++ board may not
      bus = parent->second;
    }
    const board::PciNode& node = function.location.back();
    space.AddFunction(bus, node.device, node.function, function.vendor_id, function.device_id);
    const auto config = board::ConfigSpaceBytes(function);
    for (size_t offset = 0; offset < config.size(); ++offset)
      space.Write8(bus, node.device, node.function, static_cast<UINT16>(offset), config[offset]);
    if (function.IsBridge() && next_bus != 0) {
      secondary_bus[function.location] = next_bus++;
      // The bridge's bus-number registers, as the bus walk programmed them.
      space.Write8(bus, node.device, node.function, 0x18, bus);
      space.Write8(bus, node.device, node.function, 0x19, secondary_bus[function.location]);
      space.Write8(bus, node.device, node.function, 0x1A, secondary_bus[function.location]);
    }
  }
  if (!board.bios_id.empty())
    platform.Dxe().AddFirmwareVolume({kPlatformDataVolumeGuid, {BiosVersionFile(BiosVersionSection(board.bios_id))}});
}

}  // namespace emulator
