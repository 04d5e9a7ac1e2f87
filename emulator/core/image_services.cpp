/*
 * Loads, starts, ends and unloads emulated images, whose bytes serve to name a program registered
 * beforehand. LoadImage gets the bytes from the caller or through ReadImageFile, looks the name up
 * in programs_, and has Install publish the record on a handle and store it in images_. StartImage
 * pushes that handle on running_ and calls the program; Exit accepts a started image only at the
 * top of running_ and jumps back into StartImage. Both endings share one tail, which completes the
 * entry in starts_, settles the exit data and may unload the image.
 */
#include "emulator/core/image_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "emulator/core/boot_end.h"
#include "emulator/core/boot_log.h"
#include "emulator/core/handle_database.h"
#include "emulator/core/memory_services.h"
#include "emulator/core/program_image.h"
#include "emulator/core/scratch_memory.h"
#include "emulator/core/virtual_clock.h"
#include "uefi/protocols/firmware_volume2.h"
#include "uefi/protocols/load_file.h"
#include "uefi/protocols/simple_file_system.h"

namespace emulator {
namespace {

// Larger images than this are refused rather than read.
constexpr UINTN kMaxImageSize = 256u << 20;
constexpr UINTN kReadChunk = 64u << 10;

// Only a label for ImageCodeType: the bytes of the image live in a host vector, not in memory of
// this type.
EFI_MEMORY_TYPE CodeType(ImageKind kind) {
  return kind == ImageKind::Application     ? EfiLoaderCode
         : kind == ImageKind::RuntimeDriver ? EfiRuntimeServicesCode
                                            : EfiBootServicesCode;
}

// Must stay paired with CodeType; a kind added to ImageKind falls into the boot-services branch of
// both until each is extended.
EFI_MEMORY_TYPE DataType(ImageKind kind) {
  return kind == ImageKind::Application     ? EfiLoaderData
         : kind == ImageKind::RuntimeDriver ? EfiRuntimeServicesData
                                            : EfiBootServicesData;
}

// The file name that a run of file-path nodes spells, joined with '\'. Stops
// at the first node of another kind; false when a node is malformed.
bool FileNameOf(const EFI_DEVICE_PATH_PROTOCOL* node, std::pmr::u16string* name) {
  UINTN walked = 0;
  while (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_FILEPATH_DP) {
    UINT16 length = DevicePathNodeLength(node);
    // A length below the header size would let the walk stall on one node, and the sum is checked
    // before the characters of the node are read.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || walked + length > path_bytes::kMaxDevicePathSize)
      return false;
    const auto* chars = reinterpret_cast<const UINT8*>(node) + sizeof(EFI_DEVICE_PATH_PROTOCOL);
    // An odd last byte is dropped: a node of 13 bytes has 9 after its header, which makes 4
    // characters.
    UINTN count = (length - sizeof(EFI_DEVICE_PATH_PROTOCOL)) / sizeof(CHAR16);
    std::pmr::u16string part(name->get_allocator());
    for (UINTN i = 0; i < count; ++i) {
      CHAR16 c;
      std::memcpy(&c, chars + i * sizeof(CHAR16), sizeof(c));  // the node is not aligned
      // The terminator is optional; without one, count ends the loop at the end of the node.
      if (c == 0) break;
      part.push_back(c);
    }
    if (!part.empty()) {
      // A separator is added only when neither side brings one, so \EFI followed by a.efi becomes
      // \EFI\a.efi.
      if (!name->empty() && name->back() != u'\\' && part.front() != u'\\') name->push_back(u'\\');
      name->append(part);
    }
    walked += length;
    node = path_bytes::NextNode(node);
  }
  // Also reached when the first node is no file path; name is then unchanged, so the caller has to
  // test for an empty one.
  return true;
}

std::string StatusText(EFI_STATUS status) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(status));
  return text;
}

}  // namespace

// The services are kept by reference and must outlive this object; system_table is the pointer
// each started program receives.
ImageServices::ImageServices(HandleDatabase& handles, MemoryServices& memory, ScratchMemory& scratch,
                             BootLog& log, const VirtualClock& clock, EFI_SYSTEM_TABLE* system_table)
    : handles_(handles),
      memory_(memory),
      scratch_(scratch),
      log_(log),
      clock_(clock),
      system_table_(system_table) {}

// Frees the image records without uninstalling their protocols, so their interfaces must not be
// used through handles_ afterwards.
ImageServices::~ImageServices() = default;

// An image loaded earlier runs the replaced entry, because StartImage looks it up by name, but
// keeps the kind it was given at load.
void ImageServices::RegisterProgram(std::string name, ProgramEntry entry, ImageKind kind) {
  programs_[std::move(name)] = Program{std::move(entry), kind};
}

void ImageServices::RegisterProgram(std::string name, EFI_IMAGE_ENTRY_POINT entry, ImageKind kind) {
  RegisterProgram(std::move(name),
                  ProgramEntry([entry](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) { return entry(image, st); }),
                  kind);
}

// The pointer stays valid until Unload erases the entry, even while nested loads add others,
// because the map holds the records through unique_ptr.
ImageServices::Image* ImageServices::Find(EFI_HANDLE handle) const {
  auto it = images_.find(handle);
  return it == images_.end() ? nullptr : it->second.get();
}

std::string ImageServices::ImageName(EFI_HANDLE image) const {
  Image* record = Find(image);
  return record == nullptr ? std::string() : record->name;
}

EFI_HANDLE ImageServices::Install(std::unique_ptr<Image> image) {
  // A null handle makes the first install create a new one; the second install then adds to that
  // same handle.
  EFI_HANDLE handle = nullptr;
  handles_.InstallProtocolInterface(&handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, EFI_NATIVE_INTERFACE,
                                    &image->loaded);
  // Unload has to present the same interface pointer again, so device_path must not change once it
  // is installed.
  handles_.InstallProtocolInterface(&handle, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID,
                                    EFI_NATIVE_INTERFACE, path_bytes::View(image->device_path));
  // Moving the unique_ptr leaves the record at its address, so the interfaces installed above stay
  // valid.
  images_[handle] = std::move(image);
  return handle;
}

EFI_HANDLE ImageServices::CreateBuiltinImage(std::string name, ImageKind kind) {
  auto image = std::make_unique<Image>();
  image->name = std::move(name);
  image->kind = kind;
  // Makes StartImage refuse the handle. UnloadImage answers EFI_UNSUPPORTED for it until the
  // driver fills in loaded.Unload.
  image->started = true;
  image->builtin = true;
  image->loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image->loaded.SystemTable = system_table_;
  image->loaded.ImageCodeType = CodeType(kind);
  image->loaded.ImageDataType = DataType(kind);
  return Install(std::move(image));
}

// Tries firmware volumes, then file systems, then load-file devices. The first kind with a device
// on the path decides: if reading from it fails, that status is returned and no later kind is
// tried. On failure bytes may hold partial data.
EFI_STATUS ImageServices::ReadImageFile(BOOLEAN boot_policy, EFI_DEVICE_PATH_PROTOCOL* path,
                                        std::pmr::vector<UINT8>* bytes, EFI_HANDLE* device,
                                        EFI_DEVICE_PATH_PROTOCOL** file_path) {
  // A file of a firmware volume: Fv(...)/FvFile(name).
  EFI_DEVICE_PATH_PROTOCOL* rest = path;
  // On a match LocateDevicePath moves rest past the device's part of the path, so each attempt
  // starts again from path.
  if (handles_.LocateDevicePath(&EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &rest, device) == EFI_SUCCESS) {
    *file_path = rest;
    // The length is checked before the file name GUID is copied out of the node.
    if (rest->Type != MEDIA_DEVICE_PATH || rest->SubType != MEDIA_PIWG_FW_FILE_DP ||
        DevicePathNodeLength(rest) < sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH))
      return EFI_NOT_FOUND;
    EFI_GUID name;
    std::memcpy(&name, reinterpret_cast<const UINT8*>(rest) + sizeof(EFI_DEVICE_PATH_PROTOCOL), sizeof(name));
    auto* fv = static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL*>(
        handles_.Interface(*device, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID));
    // A null section pointer asks ReadSection to allocate the buffer itself; it comes from pool
    // and is freed below once copied.
    VOID* section = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    EFI_STATUS status = fv->ReadSection(fv, &name, EFI_SECTION_PE32, 0, &section, &size, &authentication);
    if (EFI_ERROR(status)) return status;
    const auto* data = static_cast<const UINT8*>(section);
    bytes->assign(data, data + size);
    memory_.FreePool(section);
    return EFI_SUCCESS;
  }

  // A file of a simple file system: device path, then file-path nodes.
  rest = path;
  if (handles_.LocateDevicePath(&EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID, &rest, device) == EFI_SUCCESS) {
    *file_path = rest;
    std::pmr::u16string name(&scratch_);
    // A path that ends right at the device gives an empty name and is treated as not found.
    if (!FileNameOf(rest, &name) || name.empty()) return EFI_NOT_FOUND;
    auto* fs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*>(
        handles_.Interface(*device, EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID));
    EFI_FILE_PROTOCOL* root = nullptr;
    EFI_STATUS status = fs->OpenVolume(fs, &root);
    if (EFI_ERROR(status)) return status;
    EFI_FILE_PROTOCOL* file = nullptr;
    status = root->Open(root, &file, name.c_str(), EFI_FILE_MODE_READ, 0);
    if (EFI_ERROR(status)) {
      root->Close(root);
      return status;
    }
    // Read to the end of the file; a read of zero bytes ends it.
    for (;;) {
      UINTN done = bytes->size();
      // Tested before the read that would report the end, so a file of exactly kMaxImageSize bytes
      // is refused too.
      if (done >= kMaxImageSize) {
        status = EFI_LOAD_ERROR;
        break;
      }
      // Grows the buffer for a full chunk, then cuts it to what arrived. A file of 100000 bytes
      // takes reads of 65536, 34464 and 0, and the last cut leaves 100000.
      bytes->resize(done + kReadChunk);
      UINTN count = kReadChunk;
      status = file->Read(file, &count, bytes->data() + done);
      if (EFI_ERROR(status)) break;
      bytes->resize(done + std::min(count, kReadChunk));
      if (count == 0) break;
    }
    // Every way out of the loop comes through here, so the file and the root are closed on errors
    // as well.
    file->Close(file);
    root->Close(root);
    return status;
  }

  // A device that hands the file out itself.
  for (const EFI_GUID* protocol : {&EFI_LOAD_FILE_PROTOCOL_GUID, &EFI_LOAD_FILE2_PROTOCOL_GUID}) {
    if (protocol == &EFI_LOAD_FILE2_PROTOCOL_GUID && boot_policy) break;
    rest = path;
    if (handles_.LocateDevicePath(protocol, &rest, device) != EFI_SUCCESS) continue;
    *file_path = rest;
    // Both protocols have the same interface layout, so one cast serves either.
    auto* load_file = static_cast<EFI_LOAD_FILE_PROTOCOL*>(handles_.Interface(*device, *protocol));
    UINTN size = 0;
    // The first call passes no buffer and only asks for the size, which the device reports along
    // with EFI_BUFFER_TOO_SMALL.
    EFI_STATUS status = load_file->LoadFile(load_file, rest, boot_policy, &size, nullptr);
    if (status == EFI_BUFFER_TOO_SMALL) {
      if (size > kMaxImageSize) return EFI_OUT_OF_RESOURCES;
      bytes->resize(size);
      status = load_file->LoadFile(load_file, rest, boot_policy, &size, bytes->data());
      // The second call may deliver less than announced; the minimum keeps a larger reported size
      // from padding the image with zeros.
      bytes->resize(std::min<UINTN>(size, bytes->size()));
    }
    // A device that reports success without delivering a byte counts as a load error.
    return status == EFI_SUCCESS && bytes->empty() ? EFI_LOAD_ERROR : status;
  }
  return EFI_NOT_FOUND;
}

// When both are given, source supplies the bytes and path only tells where they came from. On
// failure *image_handle is left unwritten.
EFI_STATUS ImageServices::LoadImage(BOOLEAN boot_policy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL* path,
                                    VOID* source, UINTN source_size, EFI_HANDLE* image_handle) {
  if (image_handle == nullptr || !IsImage(parent)) return EFI_INVALID_PARAMETER;
  if (source == nullptr && path == nullptr) return EFI_NOT_FOUND;

  // Working copy in scratch memory; the bytes move into the record's own vector only once the
  // image is accepted.
  std::pmr::vector<UINT8> bytes(&scratch_);
  EFI_HANDLE device = nullptr;
  EFI_DEVICE_PATH_PROTOCOL* file_path = nullptr;
  if (source != nullptr) {
    const auto* data = static_cast<const UINT8*>(source);
    bytes.assign(data, data + source_size);
    if (path != nullptr) {
      file_path = path;
      // Finding no device is not an error here: device stays null and FilePath becomes the whole
      // path.
      if (handles_.LocateDevicePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, &file_path, &device) != EFI_SUCCESS)
        file_path = path;
    }
  } else {
    EFI_STATUS status = ReadImageFile(boot_policy, path, &bytes, &device, &file_path);
    if (EFI_ERROR(status)) {
      log_.Append("image-load", "failed with " + StatusText(status));
      return status;
    }
  }

  // Checked after the read, so an unreadable path reports its own error rather than the refusal. A
  // buffer passed without a path has no device and is refused.
  if (deferring_ && deferring_() &&
      (device == nullptr || handles_.Interface(device, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID) == nullptr)) {
    log_.Append("image-load", "deferred: not from a firmware volume, before the end of DXE");
    return EFI_ACCESS_DENIED;
  }

  auto name = ProgramOfImage(bytes.data(), bytes.size());
  if (!name) {
    log_.Append("image-load", "refused: not an image");
    return EFI_LOAD_ERROR;
  }
  // Looked up now because the kind of the program decides the memory types below and whether
  // StartImage unloads the image.
  auto program = programs_.find(*name);
  if (program == programs_.end()) {
    log_.Append("image-load", "refused: no program " + *name);
    return EFI_LOAD_ERROR;
  }

  auto image = std::make_unique<Image>();
  image->name = *name;
  image->kind = program->second.kind;
  // ImageBase below points into this vector, so it must be filled first and not resized later.
  image->bytes.assign(bytes.begin(), bytes.end());
  // The record gets its own copies of both paths, as the loaded-image protocol refers to them for
  // as long as the image exists.
  if (path != nullptr) image->device_path = path_bytes::Copy(path);
  if (file_path != nullptr) image->file_path = path_bytes::Copy(file_path);
  EFI_LOADED_IMAGE_PROTOCOL& loaded = image->loaded;
  loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  loaded.ParentHandle = parent;
  loaded.SystemTable = system_table_;
  loaded.DeviceHandle = device;
  loaded.FilePath = path_bytes::View(image->file_path);
  loaded.ImageBase = image->bytes.data();
  loaded.ImageSize = image->bytes.size();
  loaded.ImageCodeType = CodeType(image->kind);
  loaded.ImageDataType = DataType(image->kind);
  log_.Append("image-load", *name);
  *image_handle = Install(std::move(image));
  return EFI_SUCCESS;
}

// An image can be started once: started is never reset, and a handle that has it set is refused.
EFI_STATUS ImageServices::StartImage(EFI_HANDLE handle, UINTN* exit_data_size, CHAR16** exit_data) {
  Image* image = Find(handle);
  if (image == nullptr || image->started) return EFI_INVALID_PARAMETER;
  auto program = programs_.find(image->name);
  if (program == programs_.end()) return EFI_LOAD_ERROR;
  // With a limit of 3 the fourth start gets here. The default limit is the largest UINT64, which
  // in effect means none.
  if (starts_.size() >= max_starts_)
    EndBoot({.reason = BootEndReason::Limit, .details = "image-start limit reached"});
  // Set before the program is called, so that a nested StartImage of the same handle is refused.
  image->started = true;

  ImageStart start;
  start.name = image->name;
  start.image = handle;
  start.parent = image->loaded.ParentHandle;
  start.parent_name = ImageName(image->loaded.ParentHandle);
  // The record takes copies, since the image may be unloaded long before Starts() is read.
  start.device_path = image->device_path;
  start.file_path = image->file_path;
  if (image->loaded.LoadOptions != nullptr) {
    const auto* options = static_cast<const UINT8*>(image->loaded.LoadOptions);
    start.load_options.assign(options, options + image->loaded.LoadOptionsSize);
  }
  start.time = clock_.Now();
  starts_.push_back(std::move(start));
  // An index, not a reference: programs started by this one append to starts_ and may move its
  // elements.
  const size_t index = starts_.size() - 1;
  log_.Append(
      "image-start",
      image->name + (starts_[index].parent_name.empty() ? "" : " from " + starts_[index].parent_name));

  running_.push_back(handle);
  std::jmp_buf landing;
  image->exit_landing = &landing;
  EFI_STATUS status;
  // Gives 0 on the direct call and 1 when Exit jumps here. The locals used afterwards are not
  // changed in between, which C++ requires for their values to survive the jump.
  if (setjmp(landing) == 0) {
    status = program->second.entry(handle, system_table_);
  } else {
    // The record still exists, because UnloadImage refuses a handle that is in running_.
    status = Find(handle)->exit_status;
  }
  auto position = std::find(running_.begin(), running_.end(), handle);
  // Erases up to the end, so entries above this image go with it; if the handle is no longer
  // listed, nothing is erased.
  running_.erase(position, running_.end());

  image = Find(handle);
  // landing dies with this frame, so the pointer to it must not outlast the call.
  image->exit_landing = nullptr;
  ImageStart& record = starts_[index];
  record.finished = true;
  record.status = status;
  // Exit data is a pool buffer holding a string, optionally followed by binary data.
  if (image->exit_data != nullptr) {
    // Pointer and size come from the program. They are read only if the pointer starts a live pool
    // buffer at least that large; otherwise the recorded string stays empty.
    auto pool_size = memory_.PoolBufferSize(image->exit_data);
    if (pool_size && image->exit_data_size <= *pool_size) {
      UINTN chars = image->exit_data_size / sizeof(CHAR16);
      for (UINTN i = 0; i < chars && image->exit_data[i] != 0; ++i)
        record.exit_data.push_back(image->exit_data[i]);
    }
  }
  // The caller takes over the buffer only if it passed both pointers. A program that simply
  // returned leaves size 0 and a null pointer.
  if (exit_data_size != nullptr && exit_data != nullptr) {
    *exit_data_size = image->exit_data_size;
    *exit_data = image->exit_data;
  } else if (image->exit_data != nullptr && memory_.IsLivePool(image->exit_data)) {
    // FreePool records a fault for a pointer that is not a live pool buffer, so the test comes
    // first.
    memory_.FreePool(image->exit_data);
  }
  log_.Append("image-return", image->name + " returned " + StatusText(status));
  // Applications go whatever their status, drivers only when they fail; a driver that succeeds
  // stays resident. The log line comes first because unloading frees the name.
  if (image->kind == ImageKind::Application || EFI_ERROR(status)) Unload(handle);
  return status;
}

EFI_STATUS ImageServices::Exit(EFI_HANDLE handle, EFI_STATUS status, UINTN exit_data_size,
                               CHAR16* exit_data) {
  Image* image = Find(handle);
  if (image == nullptr) return EFI_INVALID_PARAMETER;
  // Exit on an image that never ran just discards it; there is no StartImage to return to.
  if (!image->started) {
    Unload(handle);
    return EFI_SUCCESS;
  }
  // Only the image that is running may leave.
  if (running_.empty() || running_.back() != handle || image->exit_landing == nullptr)
    return EFI_INVALID_PARAMETER;
  // Passed through the record, because this frame is gone after the jump. StartImage then hands
  // exit_data over or frees it.
  image->exit_status = status;
  image->exit_data_size = exit_data_size;
  image->exit_data = exit_data;
  std::longjmp(*image->exit_landing, 1);
}

EFI_STATUS ImageServices::UnloadImage(EFI_HANDLE handle) {
  Image* image = Find(handle);
  if (image == nullptr || std::find(running_.begin(), running_.end(), handle) != running_.end())
    return EFI_INVALID_PARAMETER;
  // A started image can go only through its own Unload handler, which may refuse by returning an
  // error; one never started is dropped directly.
  if (image->started) {
    if (image->loaded.Unload == nullptr) return EFI_UNSUPPORTED;
    EFI_STATUS status = image->loaded.Unload(handle);
    if (EFI_ERROR(status)) return status;
  }
  Unload(handle);
  return EFI_SUCCESS;
}

void ImageServices::Unload(EFI_HANDLE handle) {
  Image* image = Find(handle);
  if (image == nullptr) return;
  // Comes before the uninstalls, and stays done even if the image is then kept.
  handles_.CloseOpensBy(handle);
  EFI_STATUS a = handles_.UninstallProtocolInterface(handle, &EFI_LOADED_IMAGE_PROTOCOL_GUID, &image->loaded);
  EFI_STATUS b = handles_.UninstallProtocolInterface(handle, &EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID,
                                                     path_bytes::View(image->device_path));
  // An image whose protocols are still in use stays, rather than leave them pointing at freed memory.
  if (EFI_ERROR(a) || EFI_ERROR(b)) {
    log_.Append("image-unload", image->name + " kept: its protocols are in use");
    return;
  }
  // Logged before the erase, which frees the record and its name; from then on IsImage answers
  // false for the handle.
  log_.Append("image-unload", image->name);
  images_.erase(handle);
}

}  // namespace emulator
