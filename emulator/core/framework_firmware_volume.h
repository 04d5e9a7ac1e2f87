// The Framework firmware volume protocol over an emulated volume: the
// pre-PI interface, serving the same files as the volume's FV2 protocol.
// Real firmware carries only FV2; a board that still offers the Framework
// form installs this beside it (DxeDispatcher::AddFrameworkProtocol).
//
// A test may script the answer of ReadSection, to see that a caller
// survives a malformed one:
//
//   auto* framework = platform.Dxe().AddFrameworkProtocol(volume);
//   framework->read_section_answer = {.status = EFI_SUCCESS, .data = {}};   // a section of size 0
#pragma once

#include <optional>
#include <vector>

#include "emulator/core/firmware_volume.h"
#include "uefi/framework/firmware_volume.h"

namespace emulator {

class FrameworkFirmwareVolumeProtocol {
 public:
  // `volume` is the FV2 protocol of the same volume; it outlives this one.
  explicit FrameworkFirmwareVolumeProtocol(const FirmwareVolumeProtocol& volume);
  FrameworkFirmwareVolumeProtocol(const FrameworkFirmwareVolumeProtocol&) = delete;
  FrameworkFirmwareVolumeProtocol& operator=(const FrameworkFirmwareVolumeProtocol&) = delete;

  EFI_FIRMWARE_VOLUME_PROTOCOL* Protocol() { return &block_.protocol; }

  // Given, every ReadSection answers this instead of the volume's contents.
  struct SectionAnswer {
    EFI_STATUS status = EFI_SUCCESS;
    bool buffer = true;        // false: the status without a buffer handed out
    std::vector<UINT8> data;   // handed out as the section (possibly empty)
  };
  std::optional<SectionAnswer> read_section_answer;

 private:
  static FrameworkFirmwareVolumeProtocol* Owner(const EFI_FIRMWARE_VOLUME_PROTOCOL* protocol) {
    return reinterpret_cast<const Block*>(protocol)->owner;
  }
  friend struct FrameworkVolumeMembers;

  struct Block {
    EFI_FIRMWARE_VOLUME_PROTOCOL protocol;
    FrameworkFirmwareVolumeProtocol* owner;
  };
  Block block_;
  const FirmwareVolumeProtocol& volume_;
};

}  // namespace emulator
