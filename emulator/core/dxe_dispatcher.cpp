/*
 * Keeps the installed firmware volumes and starts the drivers in them once their dependency
 * expressions hold. A volume arrives decoded or as raw bytes; either way Install reads each
 * driver's expression, publishes the volume on a handle and records it. Dispatch then walks the
 * volumes repeatedly, and StartDriver evaluates, loads and starts one Pending driver at a time.
 * Schedule turns a WaitingForSchedule driver into a Pending one; Dispatch passes over every other
 * state. When dispatching settles, DispatchAndEnterBds hands control to BDS or ends the boot.
 */
#include "emulator/core/dxe_dispatcher.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "emulator/core/boot_end.h"
#include "emulator/core/boot_log.h"
#include "emulator/core/handle_database.h"
#include "emulator/core/hob_list.h"
#include "emulator/core/image_services.h"
#include "emulator/core/pi_firmware_volume.h"
#include "uefi/protocols/bds_arch.h"

namespace emulator {
namespace {

// "8BE4DF61-93CA-11D2-AA0D-00E098032B8C", for the boot log.
std::string GuidText(const EFI_GUID& guid) {
  // 32 hex digits, 4 dashes and the terminator.
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

// Deeper expressions than this are taken as malformed.
constexpr size_t kMaxDepexStack = 64;

bool IsDriverType(EFI_FV_FILETYPE type) {
  return type == EFI_FV_FILETYPE_DRIVER || type == EFI_FV_FILETYPE_COMBINED_PEIM_DRIVER;
}

}  // namespace

DxeDispatcher::DxeDispatcher(HandleDatabase& handles, ImageServices& images, HobList& hobs, BootLog& log,
                             EFI_HANDLE core_image)
    : handles_(handles), images_(images), hobs_(hobs), log_(log), core_image_(core_image) {}

DxeDispatcher::~DxeDispatcher() = default;

// Shared end of both ways to add a volume. The bytes are the encoded form that the HOB list points
// to; the image is the decoded form that drivers and protocols are served from. Returns null if a
// protocol can't be installed, and the volume is then not recorded.
EFI_HANDLE DxeDispatcher::Install(FirmwareVolumeImage image, std::vector<UINT8> bytes) {
  auto volume = std::make_unique<Volume>();
  volume->device_path = FirmwareVolumeDevicePath(image.name);
  for (const FvFile& file : image.files) {
    if (!IsDriverType(file.type)) continue;
    DriverFile driver{file.name, DriverState::Pending, {}};
    // A file whose sections don't decode, or that has no dependency section, keeps an empty
    // expression, which Evaluate takes as true.
    if (auto sections = DecodeSections(file.data)) {
      for (const auto& section : *sections) {
        if (section.type != EFI_SECTION_DXE_DEPEX) continue;
        driver.depex = section.data;
        break;
      }
    }
    // SOR is a marker in front of the real expression: SOR TRUE END is stored as TRUE END, and the
    // driver waits until Schedule names it.
    if (!driver.depex.empty() && driver.depex[0] == EFI_DEP_SOR) {
      driver.state = DriverState::WaitingForSchedule;
      driver.depex.erase(driver.depex.begin());
    }
    volume->drivers.push_back(std::move(driver));
  }
  // Taken before the image is moved into the protocol on the next line.
  std::string name = GuidText(image.name);
  volume->protocol = std::make_unique<FirmwareVolumeProtocol>(std::move(image));
  volume->bytes = std::move(bytes);
  // The first call fills in volume->handle and the second adds the device path to that same
  // handle.
  EFI_STATUS status = handles_.InstallProtocolInterface(&volume->handle, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID,
                                                        EFI_NATIVE_INTERFACE, volume->protocol->Protocol());
  if (!EFI_ERROR(status))
    status = handles_.InstallProtocolInterface(&volume->handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                               EFI_NATIVE_INTERFACE, path_bytes::View(volume->device_path));
  if (EFI_ERROR(status)) return nullptr;
  // The address stays good after the move into volumes_: only the pointer to the Volume moves, not
  // the byte buffer it owns.
  hobs_.AddFirmwareVolume(reinterpret_cast<EFI_PHYSICAL_ADDRESS>(volume->bytes.data()), volume->bytes.size());
  log_.Append("firmware-volume", name + " with " + std::to_string(volume->drivers.size()) + " drivers");
  EFI_HANDLE handle = volume->handle;
  volumes_.push_back(std::move(volume));
  return handle;
}

// Only the body is decoded, but the whole input, header included, is copied and kept, so the
// caller may free its buffer afterwards. The handle is written only on success.
EFI_STATUS DxeDispatcher::ProcessFirmwareVolume(const VOID* data, UINTN size, EFI_HANDLE* handle) {
  if (data == nullptr || handle == nullptr) return EFI_INVALID_PARAMETER;
  // A volume from outside comes behind a PI header; its body is the volume.
  const UINT8* body = static_cast<const UINT8*>(data);
  UINTN body_size = size;
  PiFirmwareVolumeBody(data, size, &body, &body_size);
  auto image = DecodeFirmwareVolume(body, body_size);
  if (!image) return EFI_VOLUME_CORRUPTED;
  const auto* bytes = static_cast<const UINT8*>(data);
  EFI_HANDLE installed = Install(std::move(*image), std::vector<UINT8>(bytes, bytes + size));
  if (installed == nullptr) return EFI_OUT_OF_RESOURCES;
  *handle = installed;
  return EFI_SUCCESS;
}

EFI_HANDLE DxeDispatcher::AddFirmwareVolume(const FirmwareVolumeImage& volume) {
  // Encodes the image so that the HOB list has real bytes to point to here as well.
  return Install(volume, EncodeFirmwareVolume(volume));
}

// Runs the expression as a small stack machine. PUSH guid, PUSH guid, AND, END sits at offsets 0,
// 17, 34 and 35; the depth goes 1, 2, 1, and END returns the single value left. Too few operands,
// leftovers at END or an unknown opcode make it Malformed.
DxeDispatcher::Depex DxeDispatcher::Evaluate(const std::vector<UINT8>& depex) const {
  if (depex.empty()) return Depex::True;
  bool stack[kMaxDepexStack];
  size_t depth = 0;
  size_t offset = 0;
  auto guid_at = [&](EFI_GUID* guid) {
    // The operand must lie inside the expression before it is read.
    if (depex.size() - offset < 1 + sizeof(EFI_GUID)) return false;
    std::memcpy(guid, depex.data() + offset + 1, sizeof(EFI_GUID));
    return true;
  };
  while (offset < depex.size()) {
    UINT8 opcode = depex[offset];
    EFI_GUID guid;
    switch (opcode) {
      case EFI_DEP_BEFORE:
      case EFI_DEP_AFTER:
        // Only as the whole expression: BEFORE/AFTER guid END.
        if (offset != 0 || !guid_at(&guid) || depex.size() < 1 + sizeof(EFI_GUID) + 1 ||
            depex[1 + sizeof(EFI_GUID)] != EFI_DEP_END)
          return Depex::Malformed;
        return Depex::True;
      case EFI_DEP_PUSH:
        if (!guid_at(&guid) || depth == kMaxDepexStack) return Depex::Malformed;
        // True if at least one handle carries the protocol right now, so the same expression can
        // turn true after another driver has started.
        stack[depth++] = !handles_.HandlesWith(guid).empty();
        offset += 1 + sizeof(EFI_GUID);
        // The offset is already past the opcode and its GUID; leaving the switch would add one
        // more.
        continue;
      case EFI_DEP_AND:
      case EFI_DEP_OR:
        if (depth < 2) return Depex::Malformed;
        --depth;
        stack[depth - 1] =
            opcode == EFI_DEP_AND ? (stack[depth - 1] && stack[depth]) : (stack[depth - 1] || stack[depth]);
        break;
      case EFI_DEP_NOT:
        if (depth < 1) return Depex::Malformed;
        stack[depth - 1] = !stack[depth - 1];
        break;
      case EFI_DEP_TRUE:
      case EFI_DEP_FALSE:
        if (depth == kMaxDepexStack) return Depex::Malformed;
        stack[depth++] = opcode == EFI_DEP_TRUE;
        break;
      case EFI_DEP_END:
        if (depth != 1) return Depex::Malformed;
        return stack[0] ? Depex::True : Depex::False;
      default:  // SOR is only valid first, and was taken off there
        return Depex::Malformed;
    }
    ++offset;
  }
  return Depex::Malformed;  // no END
}

// Returns true if the driver left Pending through a load attempt, even a failed one, which makes
// Dispatch do another pass. A malformed expression returns false: the driver is out, but nothing
// changed for the others.
bool DxeDispatcher::StartDriver(size_t v, size_t f) {
  Volume& volume = *volumes_[v];
  DriverFile& driver = volume.drivers[f];
  Depex depex = Evaluate(driver.depex);
  if (depex == Depex::Malformed) {
    driver.state = DriverState::Failed;
    log_.Append("dispatch", GuidText(driver.name) + ": malformed dependency expression");
    return false;
  }
  if (depex == Depex::False) return false;
  // Set before loading, since control may not return from StartImage and a later pass must not
  // pick the driver again.
  driver.state = DriverState::Dispatched;
  path_bytes::Bytes path = FirmwareFileDevicePath(volume.protocol->Image().name, driver.name);
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = images_.LoadImage(false, core_image_, path_bytes::View(path), nullptr, 0, &image);
  path.clear();
  path.shrink_to_fit();  // StartImage may not come back
  if (EFI_ERROR(status)) {
    volumes_[v]->drivers[f].state = DriverState::Failed;
    return true;
  }
  images_.StartImage(image, nullptr, nullptr);
  return true;
}

// Adds the framework protocol to a volume at most once. Returns null for an unknown handle, for a
// volume that already has it, or if the install fails; the volume keeps ownership of the result.
FrameworkFirmwareVolumeProtocol* DxeDispatcher::AddFrameworkProtocol(EFI_HANDLE volume) {
  for (auto& v : volumes_) {
    if (v->handle != volume) continue;
    if (v->framework) return nullptr;
    auto framework = std::make_unique<FrameworkFirmwareVolumeProtocol>(*v->protocol);
    if (EFI_ERROR(handles_.InstallProtocolInterface(&v->handle, &EFI_FIRMWARE_VOLUME_PROTOCOL_GUID,
                                                    EFI_NATIVE_INTERFACE, framework->Protocol())))
      return nullptr;
    v->framework = std::move(framework);
    return v->framework.get();
  }
  return nullptr;
}

EFI_STATUS DxeDispatcher::Dispatch() {
  // A driver that calls back into Dispatch while it is being started gets this status; the outer
  // loop picks up whatever it added.
  if (dispatching_) return EFI_ALREADY_STARTED;
  dispatching_ = true;
  bool any = false;
  bool progress = true;
  // Passes repeat until one starts nothing. If A needs a protocol that B installs and A comes
  // first, pass one starts B, pass two starts A, and pass three ends the loop. It ends because
  // each driver leaves Pending before it counts as progress.
  while (progress) {
    progress = false;
    // By index: a started driver may add volumes.
    for (size_t v = 0; v < volumes_.size(); ++v) {
      for (size_t f = 0; f < volumes_[v]->drivers.size(); ++f) {
        if (volumes_[v]->drivers[f].state != DriverState::Pending) continue;
        if (StartDriver(v, f)) progress = any = true;
      }
    }
  }
  dispatching_ = false;
  return any ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Only makes the driver eligible; a Dispatch pass still has to find its expression true.
EFI_STATUS DxeDispatcher::Schedule(EFI_HANDLE volume, const EFI_GUID* file) {
  if (file == nullptr) return EFI_NOT_FOUND;
  for (auto& v : volumes_) {
    if (v->handle != volume) continue;
    for (auto& driver : v->drivers) {
      if (!(driver.name == *file)) continue;
      if (driver.state != DriverState::WaitingForSchedule) return EFI_NOT_FOUND;
      driver.state = DriverState::Pending;
      log_.Append("dispatch", GuidText(*file) + " scheduled");
      return EFI_SUCCESS;
    }
    return EFI_NOT_FOUND;
  }
  return EFI_NOT_FOUND;
}

// Empty if the volume or the file is unknown.
std::optional<DriverState> DxeDispatcher::State(EFI_HANDLE volume, const EFI_GUID& file) const {
  for (const auto& v : volumes_) {
    if (v->handle != volume) continue;
    for (const auto& driver : v->drivers)
      if (driver.name == file) return driver.state;
  }
  return std::nullopt;
}

std::vector<EFI_HANDLE> DxeDispatcher::Volumes() const {
  std::vector<EFI_HANDLE> handles;
  for (const auto& v : volumes_) handles.push_back(v->handle);
  return handles;
}

// Drivers go first because one of them has to install the BDS protocol. A missing protocol and a
// BDS entry that returns both end the boot as a hang.
void DxeDispatcher::DispatchAndEnterBds() {
  Dispatch();
  VOID* interface = nullptr;
  if (handles_.LocateProtocol(&EFI_BDS_ARCH_PROTOCOL_GUID, nullptr, &interface) != EFI_SUCCESS)
    EndBoot({.reason = BootEndReason::Hang, .details = "no BDS architectural protocol"});
  log_.Append("bds", "entering BDS");
  auto* bds = static_cast<EFI_BDS_ARCH_PROTOCOL*>(interface);
  bds->Entry(bds);
  EndBoot({.reason = BootEndReason::Hang, .details = "BDS returned"});
}

}  // namespace emulator
