// The DXE dispatcher: firmware volumes, their driver files, and the DXE
// services Dispatch, Schedule and ProcessFirmwareVolume.
//
// Every volume gets a handle with FV2 and its Fv(name) device path (and, on
// request, the Framework volume protocol over the same files). Its
// driver files (types DRIVER and COMBINED_PEIM_DRIVER) wait until their
// dependency expression holds; one that starts with SOR also waits for
// Schedule. Dispatch loads and starts every file that can go, over and over
// until a pass starts nothing (a started driver may satisfy others), and
// answers EFI_NOT_FOUND when it started none. A file without a dependency
// section is taken as TRUE; BEFORE and AFTER expressions are taken as TRUE
// and dispatched in volume order.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "emulator/core/firmware_volume.h"
#include "emulator/core/framework_firmware_volume.h"
#include "uefi/base_types.h"

namespace emulator {

class BootLog;
class HandleDatabase;
class HobList;
class ImageServices;

enum class DriverState {
  WaitingForSchedule,  // SOR: Schedule makes it Pending
  Pending,             // dispatched once its dependency expression holds
  Dispatched,          // loaded and started
  Failed,              // malformed expression, or LoadImage failed
};

class DxeDispatcher {
 public:
  DxeDispatcher(HandleDatabase& handles, ImageServices& images, HobList& hobs, BootLog& log,
                EFI_HANDLE core_image);
  DxeDispatcher(const DxeDispatcher&) = delete;
  DxeDispatcher& operator=(const DxeDispatcher&) = delete;
  ~DxeDispatcher();

  // Installs a volume (the bytes in the format of firmware_volume.h) and records
  // an FV HOB for it. EFI_VOLUME_CORRUPTED when the bytes do not decode.
  EFI_STATUS ProcessFirmwareVolume(const VOID* data, UINTN size, EFI_HANDLE* handle);
  // The same for a volume built in C++; returns its handle (null when it could not be installed).
  EFI_HANDLE AddFirmwareVolume(const FirmwareVolumeImage& volume);
  // Installs the Framework volume protocol beside FV2 on a volume's handle;
  // null for a handle that is no volume or already has it.
  FrameworkFirmwareVolumeProtocol* AddFrameworkProtocol(EFI_HANDLE volume);
  EFI_STATUS Dispatch();
  EFI_STATUS Schedule(EFI_HANDLE volume, const EFI_GUID* file);

  std::optional<DriverState> State(EFI_HANDLE volume, const EFI_GUID& file) const;
  std::vector<EFI_HANDLE> Volumes() const;
  // After a boot ended inside a dispatched driver.
  void AbandonDispatch() { dispatching_ = false; }

  // Dispatches, then enters BDS (EFI_BDS_ARCH_PROTOCOL.Entry) as the DXE core
  // does at its end. Never returns: BDS ends the boot, and a missing or
  // returning BDS ends it as a hang.
  [[noreturn]] void DispatchAndEnterBds();

 private:
  struct DriverFile {
    EFI_GUID name;
    DriverState state;
    std::vector<UINT8> depex;  // without the leading SOR
  };
  struct Volume {
    std::unique_ptr<FirmwareVolumeProtocol> protocol;
    std::unique_ptr<FrameworkFirmwareVolumeProtocol> framework;  // null unless asked for
    path_bytes::Bytes device_path;
    std::vector<UINT8> bytes;  // the volume as processed, described by its FV HOB
    EFI_HANDLE handle = nullptr;
    std::vector<DriverFile> drivers;
  };
  enum class Depex { True, False, Malformed };

  EFI_HANDLE Install(FirmwareVolumeImage image, std::vector<UINT8> bytes);
  Depex Evaluate(const std::vector<UINT8>& depex) const;
  bool StartDriver(size_t volume, size_t file);

  HandleDatabase& handles_;
  ImageServices& images_;
  HobList& hobs_;
  BootLog& log_;
  EFI_HANDLE core_image_;
  std::vector<std::unique_ptr<Volume>> volumes_;
  bool dispatching_ = false;
};

}  // namespace emulator
