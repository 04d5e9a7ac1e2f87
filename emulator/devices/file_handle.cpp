/*
 * Serves the firmware file protocol from a tree of in-memory nodes. A FileHandle couples one node
 * with a mounted volume and a position; its static members recover the object from This, and apart
 * from Close and Delete they check the volume's detached flag before they touch the node. Open
 * resolves a name and has the table create a further handle that shares the same volume; Close has
 * the table destroy it. Read passes directories to ReadDirectory, whose records come from the
 * file_info builders.
 */
#include "emulator/devices/file_handle.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "emulator/devices/file_info.h"

namespace emulator {
namespace {

FileHandle* Handle(EFI_FILE_PROTOCOL* This) { return OwnerOf<FileHandle>(This); }

constexpr UINT64 kEndOfFile = ~UINT64{0};

// Only these three combinations pass; write without read, or create without write, is a bad
// parameter rather than a write-protection error.
bool ValidOpenMode(UINT64 mode) {
  return mode == EFI_FILE_MODE_READ || mode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE) ||
         mode == (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE);
}

}  // namespace

FileHandle::FileHandle(FileHandleTable& table, std::shared_ptr<MountedVolume> volume,
                       std::shared_ptr<FileNode> node)
    : table_(table), volume_(std::move(volume)), node_(std::move(node)) {
  io_.owner = this;
  EFI_FILE_PROTOCOL& p = io_.protocol;
  p.Revision = EFI_FILE_PROTOCOL_REVISION;
  p.Open = Open;
  p.Close = Close;
  p.Delete = Delete;
  p.Read = Read;
  p.Write = Write;
  p.GetPosition = GetPosition;
  p.SetPosition = SetPosition;
  p.GetInfo = GetInfo;
  p.SetInfo = SetInfo;
  p.Flush = Flush;
}

EFI_FILE_PROTOCOL* FileHandleTable::Open(std::shared_ptr<MountedVolume> volume,
                                         std::shared_ptr<FileNode> node) {
  auto handle = std::make_unique<FileHandle>(*this, std::move(volume), std::move(node));
  FileHandle* raw = handle.get();
  handles_.emplace(raw, std::move(handle));
  return raw->Protocol();
}

EFI_STATUS FileHandle::Resolve(const CHAR16* name, std::shared_ptr<FileNode>* found) const {
  // The name is the caller's: find its end within the bound before reading it as a whole.
  UINTN length = 0;
  while (length < kMaxFileNameChars && name[length] != 0) ++length;
  if (length == kMaxFileNameChars) return EFI_INVALID_PARAMETER;
  std::u16string_view path(name, length);

  std::shared_ptr<FileNode> node = node_;
  // A name without a leading backslash needs a directory to start from. An empty name therefore
  // yields the handle's own node on a directory and EFI_NOT_FOUND on a file.
  if (!path.empty() && path.front() == u'\\') {
    node = volume_->files->Root();
  } else if (!node->directory) {
    return EFI_NOT_FOUND;
  }
  // Takes one component per turn. With "\EFI\..\A" the parts are an empty one, which is skipped,
  // then EFI, then a step back to the root, then A; doubled and trailing backslashes are skipped
  // the same way.
  while (!path.empty()) {
    size_t slash = path.find(u'\\');
    std::u16string_view part = path.substr(0, slash);
    path = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    if (part.empty() || part == u".") continue;
    if (!node->directory) return EFI_NOT_FOUND;
    if (part == u"..") {
      node = node->parent.lock();
      // The root has no parent, so ".." there fails rather than staying at the root.
      if (node == nullptr) return EFI_NOT_FOUND;
      continue;
    }
    node = node->Child(part);
    if (node == nullptr) return EFI_NOT_FOUND;
  }
  *found = node;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Open(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                   const CHAR16* FileName, UINT64 OpenMode, UINT64) noexcept {
  FileHandle* handle = Handle(This);
  if (NewHandle == nullptr || FileName == nullptr || !ValidOpenMode(OpenMode)) return EFI_INVALID_PARAMETER;
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  // Answered before the name is resolved, so a write open of a missing file also reports write
  // protection.
  if ((OpenMode & EFI_FILE_MODE_WRITE) != 0) return EFI_WRITE_PROTECTED;
  std::shared_ptr<FileNode> node;
  EFI_STATUS status = handle->Resolve(FileName, &node);
  if (EFI_ERROR(status)) return status;
  *NewHandle = handle->table_.Open(handle->volume_, std::move(node));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Close(EFI_FILE_PROTOCOL* This) noexcept {
  FileHandle* handle = Handle(This);
  // This destroys the object, so nothing may use it afterwards. The detached flag is not
  // consulted, so handles can still be released once the volume is gone.
  handle->table_.Close(handle);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Delete(EFI_FILE_PROTOCOL* This) noexcept {
  Close(This);
  return EFI_WARN_DELETE_FAILURE;
}

EFI_STATUS FileHandle::ReadDirectory(UINTN* buffer_size, VOID* buffer) {
  // Below the root, "." and ".." come first, as FAT directories hold them.
  bool dots = node_->parent.lock() != nullptr;
  UINT64 index = position_;
  if (dots && index < 2) {
    const FileNode& entry = index == 0 ? *node_ : *node_->parent.lock();
    EFI_STATUS status = PutFileInfo(entry, index == 0 ? u"." : u"..", buffer_size, buffer);
    // The position moves only when the record was written, so after EFI_BUFFER_TOO_SMALL the
    // caller can repeat the read with a larger buffer and get the same entry.
    if (status == EFI_SUCCESS) ++position_;
    return status;
  }
  // Below the root, indexes 0 and 1 are the dot entries, so index 2 is child 0.
  UINT64 child = dots ? index - 2 : index;
  // Past the last entry, a zero size with success marks the end; the position stays, so a further
  // read says the same.
  if (child >= node_->children.size()) {
    *buffer_size = 0;
    return EFI_SUCCESS;
  }
  const FileNode& entry = *node_->children[child];
  EFI_STATUS status = PutFileInfo(entry, entry.name, buffer_size, buffer);
  if (status == EFI_SUCCESS) ++position_;
  return status;
}

EFI_STATUS EFIAPI FileHandle::Read(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) noexcept {
  FileHandle* handle = Handle(This);
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  if (handle->node_->directory) return handle->ReadDirectory(BufferSize, Buffer);
  const std::vector<UINT8>& data = handle->node_->data;
  // A position equal to the size is the normal end and reads zero bytes; only beyond it is an
  // error. The check also keeps the subtraction below from wrapping. With 10 bytes of data,
  // position 8 and a request for 4, count is 2.
  if (handle->position_ > data.size()) return EFI_DEVICE_ERROR;
  UINTN count = std::min<UINT64>(*BufferSize, data.size() - handle->position_);
  if (count != 0 && Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (count != 0) std::memcpy(Buffer, data.data() + handle->position_, count);
  handle->position_ += count;
  *BufferSize = count;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::Write(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID*) noexcept {
  FileHandle* handle = Handle(This);
  if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  if (handle->node_->directory) return EFI_UNSUPPORTED;
  return EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI FileHandle::GetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) noexcept {
  FileHandle* handle = Handle(This);
  if (Position == nullptr) return EFI_INVALID_PARAMETER;
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  if (handle->node_->directory) return EFI_UNSUPPORTED;
  *Position = handle->position_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::SetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) noexcept {
  FileHandle* handle = Handle(This);
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  if (handle->node_->directory) {
    // A directory can only be rewound to its first entry.
    if (Position != 0) return EFI_UNSUPPORTED;
    handle->position_ = 0;
    return EFI_SUCCESS;
  }
  // All ones means the end of the file. Other values are stored unchecked, so a position past the
  // end shows up only at the next Read.
  handle->position_ = Position == kEndOfFile ? handle->node_->data.size() : Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FileHandle::GetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                      UINTN* BufferSize, VOID* Buffer) noexcept {
  FileHandle* handle = Handle(This);
  if (InformationType == nullptr || BufferSize == nullptr) return EFI_INVALID_PARAMETER;
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  if (*InformationType == EFI_FILE_INFO_ID)
    return PutFileInfo(*handle->node_, handle->node_->name, BufferSize, Buffer);
  if (*InformationType == EFI_FILE_SYSTEM_INFO_ID)
    return PutFileSystemInfo(*handle->volume_, BufferSize, Buffer);
  if (*InformationType == EFI_FILE_SYSTEM_VOLUME_LABEL_ID)
    return PutVolumeLabel(*handle->volume_, BufferSize, Buffer);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FileHandle::SetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN,
                                      VOID* Buffer) noexcept {
  FileHandle* handle = Handle(This);
  if (InformationType == nullptr || Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (handle->volume_->detached) return EFI_MEDIA_CHANGED;
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI FileHandle::Flush(EFI_FILE_PROTOCOL* This) noexcept {
  if (Handle(This)->volume_->detached) return EFI_MEDIA_CHANGED;
  return EFI_ACCESS_DENIED;
}

}  // namespace emulator
