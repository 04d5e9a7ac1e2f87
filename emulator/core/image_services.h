// Images: LoadImage, StartImage, Exit, UnloadImage, and the registry of the
// emulated programs that images name (see program_image.h).
//
// LoadImage takes the image from the caller's buffer, or finds the device of
// the path and reads the file: a firmware-volume file (FV2 ReadSection of the
// PE32 section), a file of a simple file system, or what a load-file device
// returns (LOAD_FILE, or LOAD_FILE2 when BootPolicy is FALSE). It installs
// EFI_LOADED_IMAGE_PROTOCOL (LoadOptions may be set by the caller before
// StartImage) and the loaded-image device path.
//
// StartImage calls the program. Exit returns to the StartImage that started
// the image with setjmp/longjmp; only the image's frames and the emulator's
// service frames lie in between, and neither owns anything that needs
// destroying. Every start is recorded: program, paths, load options, parent,
// and the status it ended with.
#pragma once

#include <csetjmp>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "emulator/core/path_bytes.h"
#include "uefi/protocols/loaded_image.h"
#include "uefi/system_table.h"

namespace emulator {

class BootLog;
class CallCounters;
class HandleDatabase;
class MemoryServices;
class ScratchMemory;
class VirtualClock;

enum class ImageKind { Application, BootServiceDriver, RuntimeDriver };

using ProgramEntry = std::function<EFI_STATUS(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table)>;

struct ImageStart {
  std::string name;  // program name
  EFI_HANDLE image;
  EFI_HANDLE parent;
  std::string parent_name;          // "" when the parent is not a named image
  path_bytes::Bytes device_path;    // the loaded-image device path; empty when loaded without a path
  path_bytes::Bytes file_path;      // EFI_LOADED_IMAGE_PROTOCOL.FilePath
  std::vector<UINT8> load_options;  // as set when StartImage was called
  UINT64 time;                      // virtual ticks at the start
  bool finished = false;            // the program returned or called Exit
  EFI_STATUS status = EFI_SUCCESS;  // its status, once finished
  std::u16string exit_data;         // the string at the start of its exit data
};

class ImageServices {
 public:
  ImageServices(HandleDatabase& handles, MemoryServices& memory, ScratchMemory& scratch, BootLog& log,
                const VirtualClock& clock, EFI_SYSTEM_TABLE* system_table);
  ImageServices(const ImageServices&) = delete;
  ImageServices& operator=(const ImageServices&) = delete;
  ~ImageServices();

  // Programs that images can name. Registering a name again replaces it.
  void RegisterProgram(std::string name, ProgramEntry entry, ImageKind kind = ImageKind::Application);
  void RegisterProgram(std::string name, EFI_IMAGE_ENTRY_POINT entry,
                       ImageKind kind = ImageKind::Application);
  bool IsRegistered(const std::string& name) const { return programs_.count(name) != 0; }

  EFI_STATUS LoadImage(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL* path, VOID* source,
                       UINTN source_size, EFI_HANDLE* image);
  EFI_STATUS StartImage(EFI_HANDLE image, UINTN* exit_data_size, CHAR16** exit_data);
  EFI_STATUS Exit(EFI_HANDLE image, EFI_STATUS status, UINTN exit_data_size, CHAR16* exit_data);
  EFI_STATUS UnloadImage(EFI_HANDLE image);

  // An image handle for a driver that is built into the platform rather
  // than loaded (emulated device drivers): it carries a loaded image with
  // the name, counts as started, and is never unloaded by StartImage.
  EFI_HANDLE CreateBuiltinImage(std::string name, ImageKind kind = ImageKind::BootServiceDriver);

  const std::vector<ImageStart>& Starts() const { return starts_; }
  // The program name of a loaded image, or "" for any other handle.
  std::string ImageName(EFI_HANDLE image) const;
  bool IsImage(EFI_HANDLE image) const { return images_.count(image) != 0; }
  // The innermost image whose StartImage is running; null when none.
  EFI_HANDLE RunningImage() const { return running_.empty() ? nullptr : running_.back(); }
  void SetMaxStarts(UINT64 max_starts) { max_starts_ = max_starts; }
  // Firmware that defers third-party code: while `deferring` answers true,
  // LoadImage refuses with EFI_ACCESS_DENIED every image that does not come
  // from a firmware volume (files of disks, load-file devices, buffers).
  void DeferOutsideImagesWhile(std::function<bool()> deferring) { deferring_ = std::move(deferring); }
  // After a boot ended inside an image: nothing is running any more.
  void AbandonRunning() { running_.clear(); }

 private:
  struct Program {
    ProgramEntry entry;
    ImageKind kind;
  };
  struct Image {
    std::string name;
    ImageKind kind;
    EFI_LOADED_IMAGE_PROTOCOL loaded{};
    path_bytes::Bytes device_path;
    path_bytes::Bytes file_path;
    std::vector<UINT8> bytes;
    bool started = false;
    bool builtin = false;
    std::jmp_buf* exit_landing = nullptr;
    EFI_STATUS exit_status = EFI_SUCCESS;
    UINTN exit_data_size = 0;
    CHAR16* exit_data = nullptr;
  };

  EFI_STATUS ReadImageFile(BOOLEAN boot_policy, EFI_DEVICE_PATH_PROTOCOL* path,
                           std::pmr::vector<UINT8>* bytes, EFI_HANDLE* device,
                           EFI_DEVICE_PATH_PROTOCOL** file_path);
  EFI_HANDLE Install(std::unique_ptr<Image> image);
  void Unload(EFI_HANDLE handle);
  Image* Find(EFI_HANDLE handle) const;

  HandleDatabase& handles_;
  MemoryServices& memory_;
  ScratchMemory& scratch_;
  BootLog& log_;
  const VirtualClock& clock_;
  EFI_SYSTEM_TABLE* system_table_;
  std::map<std::string, Program> programs_;
  std::map<EFI_HANDLE, std::unique_ptr<Image>> images_;
  std::vector<EFI_HANDLE> running_;
  std::vector<ImageStart> starts_;
  UINT64 max_starts_ = ~UINT64{0};
  std::function<bool()> deferring_;
};

}  // namespace emulator
