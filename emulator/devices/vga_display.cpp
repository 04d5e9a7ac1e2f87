/*
 * Binds to a PCI controller of the VGA display class and serves one graphics output drawn in the
 * emulator's own memory. Supported probes the class code, Start takes the controller and has
 * CreateOutput build the child handle, and Stop undoes this in two steps, the child first and then
 * the controller. The fields controller_ and output_ carry that state between the calls. Modes,
 * frame buffer and EDID are built once in the constructor, and the installed protocols point
 * straight into them, so the object must outlive its child handle.
 */
#include "emulator/devices/vga_display.h"

#include <algorithm>

#include "emulator/core/platform.h"
#include "emulator/devices/pci_device_match.h"
#include "uefi/pci.h"
#include "uefi/protocols/pci_io.h"

namespace emulator {
namespace {

#pragma pack(push, 1)
// Packed so that ADR directly follows the 4-byte header, wherever the node lies in a path; its
// size, 8, is also the length CreateOutput writes into the node.
struct AcpiAdrNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ADR;
};
#pragma pack(pop)

// The length is checked before the cast so that ADR is not read past a short node. Only the first
// ADR counts: a longer node with more of them still matches.
bool NamesOutput(const EFI_DEVICE_PATH_PROTOCOL* node) {
  if (node->Type != ACPI_DEVICE_PATH || node->SubType != ACPI_ADR_DP ||
      DevicePathNodeLength(node) < sizeof(AcpiAdrNode))
    return false;
  return reinterpret_cast<const AcpiAdrNode*>(node)->ADR == kVgaOutputAdr;
}

// Counts pixels, not bytes: 800x600 and 1024x768 give 786432. Widening w first keeps the product
// from wrapping at 32 bits; an empty list gives 0.
UINTN LargestMode(const DisplayConfig& config) {
  UINTN largest = 0;
  for (auto [w, h] : config.modes) largest = std::max<UINTN>(largest, UINTN{w} * h);
  return largest;
}

}  // namespace

// config_ is declared before frame_ and edid_, so both are built from the moved-in configuration
// and not from the emptied parameter.
VgaDisplay::VgaDisplay(DisplayConfig config)
    : EmulatedDriver("VgaDisplay"),
      config_(std::move(config)),
      frame_(LargestMode(config_)),
      edid_(BuildEdid(config_.monitor)) {
  for (auto [w, h] : config_.modes) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info{};
    info.HorizontalResolution = w;
    info.VerticalResolution = h;
    info.PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
    info.PixelsPerScanLine = w;
    modes_.push_back(info);
  }
  gop_.protocol = {QueryMode, SetMode, Blt, &gop_mode_};
  gop_.owner = this;
  gop_mode_.MaxMode = static_cast<UINT32>(modes_.size());
  gop_mode_.SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  // Set only here and not renewed by ApplyMode, so the pixels must stay at this address when the
  // frame is resized.
  gop_mode_.FrameBufferBase = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(frame_.Pixels());
  edid_discovered_ = {static_cast<UINT32>(edid_.size()), edid_.data()};
  edid_active_ = {static_cast<UINT32>(edid_.size()), edid_.data()};
}

// Uninstall has to run here, while the members the protocols point to still exist; they are gone
// once the base destructor starts.
VgaDisplay::~VgaDisplay() { Uninstall(); }

EFI_STATUS VgaDisplay::Supported(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  bool end = remaining != nullptr && path_bytes::IsEndNode(remaining);
  // Accepted are no remaining path, an end node, or a first node that names this output.
  if (remaining != nullptr && !end && !NamesOutput(remaining)) return EFI_UNSUPPORTED;
  // Started earlier with an end node: the output may still be asked for.
  if (controller == controller_) return output_ == nullptr && !end ? EFI_SUCCESS : EFI_ALREADY_STARTED;
  if (controller_ != nullptr) return EFI_UNSUPPORTED;  // one controller per display
  VOID* pci_io = nullptr;
  // A BY_DRIVER open fails when another driver holds the controller, and that status goes back to
  // the caller.
  EFI_STATUS status =
      Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci_io, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (EFI_ERROR(status)) return status;
  PciClassCode code;
  bool vga = ReadPciClassCode(static_cast<EFI_PCI_IO_PROTOCOL*>(pci_io), &code) &&
             code.base_class == PCI_CLASS_DISPLAY && code.sub_class == PCI_CLASS_DISPLAY_VGA;
  // The probe gives its open back whatever it found, because Start makes its own.
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, controller);
  return vga ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS VgaDisplay::Start(EFI_HANDLE controller, EFI_DEVICE_PATH_PROTOCOL* remaining) {
  bool first = controller_ == nullptr;
  if (first) {
    VOID* pci_io = nullptr;
    EFI_STATUS status =
        Open(controller, EFI_PCI_IO_PROTOCOL_GUID, &pci_io, controller, EFI_OPEN_PROTOCOL_BY_DRIVER);
    if (EFI_ERROR(status)) return status;
    controller_ = controller;
  } else if (controller != controller_) {
    return EFI_UNSUPPORTED;
  }
  // An end node asks for no child. The controller stays held, and a later Start without an end
  // node creates the output.
  if (remaining != nullptr && path_bytes::IsEndNode(remaining)) return EFI_SUCCESS;
  if (output_ != nullptr) return EFI_SUCCESS;
  EFI_STATUS status = CreateOutput(controller);
  // A Start that fails holds nothing it did not hold before.
  if (EFI_ERROR(status) && first) {
    CloseDriverOpens(controller);
    controller_ = nullptr;
  }
  return status;
}

EFI_STATUS VgaDisplay::CreateOutput(EFI_HANDLE controller) {
  VOID* parent = nullptr;
  EFI_STATUS status =
      Open(controller, EFI_DEVICE_PATH_PROTOCOL_GUID, &parent, controller, EFI_OPEN_PROTOCOL_GET_PROTOCOL);
  if (EFI_ERROR(status)) return status;
  // The length is stored low byte first, here 8 and 0.
  AcpiAdrNode node = {{ACPI_DEVICE_PATH, ACPI_ADR_DP, {sizeof(AcpiAdrNode), 0}}, kVgaOutputAdr};
  output_path_ = path_bytes::AppendNode(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(parent), &node.Header);

  // The monitor's native resolution when the controller has it, else the first mode.
  UINT32 start_mode = 0;
  // With the default modes, a monitor preferring 1024x768 gives index 1; a resolution not in the
  // list leaves 0.
  if (auto preferred = EdidPreferredResolution(edid_))
    for (UINT32 i = 0; i < modes_.size(); ++i)
      if (modes_[i].HorizontalResolution == preferred->first &&
          modes_[i].VerticalResolution == preferred->second)
        start_mode = i;
  // The mode is applied before the install, so that Info and the frame size are filled in when
  // others first see the protocol.
  ApplyMode(start_mode);

  EFI_HANDLE child = nullptr;
  // Installs all four protocols or none, so a failure leaves no child behind and output_ stays
  // null.
  status = emulator::BootServices()->InstallMultipleProtocolInterfaces(
      &child, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(output_path_),
      &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &gop_.protocol, &EFI_EDID_DISCOVERED_PROTOCOL_GUID,
      &edid_discovered_, &EFI_EDID_ACTIVE_PROTOCOL_GUID, &edid_active_, nullptr);
  if (EFI_ERROR(status)) return status;
  output_ = child;
  OpenByChild(controller, EFI_PCI_IO_PROTOCOL_GUID, child);
  return EFI_SUCCESS;
}

// Called with children to remove the output, then with a count of zero to release the controller.
EFI_STATUS VgaDisplay::Stop(EFI_HANDLE controller, UINTN child_count, EFI_HANDLE* children) {
  // Not (or no longer) ours: nothing to stop. The core may ask a driver that let go while it disconnected.
  if (controller != controller_) return EFI_SUCCESS;
  if (child_count == 0) {
    if (output_ != nullptr) return EFI_DEVICE_ERROR;  // the output must go first
    CloseDriverOpens(controller);
    controller_ = nullptr;
    return EFI_SUCCESS;
  }
  if (output_ == nullptr || children[0] != output_) return EFI_SUCCESS;
  // The child's open of PCI I/O ends before its handle goes away with its last protocol.
  Close(controller, EFI_PCI_IO_PROTOCOL_GUID, output_);
  EFI_STATUS status = emulator::BootServices()->UninstallMultipleProtocolInterfaces(
      output_, &EFI_DEVICE_PATH_PROTOCOL_GUID, path_bytes::View(output_path_),
      &EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &gop_.protocol, &EFI_EDID_DISCOVERED_PROTOCOL_GUID,
      &edid_discovered_, &EFI_EDID_ACTIVE_PROTOCOL_GUID, &edid_active_, nullptr);
  if (EFI_ERROR(status)) {
    // A failed uninstall leaves the child in place, so its open is restored and output_ kept; Stop
    // can then be tried again.
    OpenByChild(controller, EFI_PCI_IO_PROTOCOL_GUID, output_);
    return status;
  }
  output_ = nullptr;
  return EFI_SUCCESS;
}

// An index out of range changes nothing. Info points into modes_, so that vector must not grow
// after construction.
EFI_STATUS VgaDisplay::ApplyMode(UINT32 mode) {
  if (mode >= modes_.size()) return EFI_UNSUPPORTED;
  const auto& info = modes_[mode];
  frame_.Resize(info.HorizontalResolution, info.VerticalResolution);
  gop_mode_.Mode = mode;
  gop_mode_.Info = &modes_[mode];
  // Four bytes per pixel: 1024 x 768 x 4 is 3145728.
  gop_mode_.FrameBufferSize = UINTN{info.PixelsPerScanLine} * info.VerticalResolution * 4;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VgaDisplay::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode, UINTN* size,
                                        EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** info) noexcept {
  if (This == nullptr || size == nullptr || info == nullptr) return EFI_INVALID_PARAMETER;
  VgaDisplay* display = OwnerOf<VgaDisplay>(This);
  if (mode >= display->modes_.size()) return EFI_INVALID_PARAMETER;
  // A copy keeps callers from changing the entry that Info may point to; size and info are written
  // only once it exists.
  auto* copy = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(
      AllocateCopyPool(&display->modes_[mode], sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION)));
  if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
  *size = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  *info = copy;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VgaDisplay::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 mode) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<VgaDisplay>(This)->ApplyMode(mode);
}

EFI_STATUS EFIAPI VgaDisplay::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buffer,
                                  EFI_GRAPHICS_OUTPUT_BLT_OPERATION operation, UINTN source_x, UINTN source_y,
                                  UINTN destination_x, UINTN destination_y, UINTN width, UINTN height,
                                  UINTN delta) noexcept {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  return OwnerOf<VgaDisplay>(This)->frame_.Blt(buffer, operation, source_x, source_y, destination_x,
                                               destination_y, width, height, delta);
}

}  // namespace emulator
