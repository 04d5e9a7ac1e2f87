// EFI_FILE_PROTOCOL over an emulated file tree: the handles that OpenVolume
// and Open hand out, and the table that owns them until Close.
//
// The volumes are read-only: opening for write (or create) answers
// EFI_WRITE_PROTECTED, Write and Flush EFI_ACCESS_DENIED, SetInfo
// EFI_WRITE_PROTECTED, and Delete closes the handle with
// EFI_WARN_DELETE_FAILURE. Open resolves '\'-separated names from the
// handle's directory (from the root when the name starts with '\'), with "."
// and ".."; a directory reads as one EFI_FILE_INFO per entry ("." and ".."
// first below the root), a file as its bytes from the current position.
// File names from the caller are read up to kMaxFileNameChars.
#pragma once

#include <map>
#include <memory>

#include "emulator/devices/driver_support.h"
#include "emulator/devices/mounted_volume.h"
#include "uefi/protocols/simple_file_system.h"

namespace emulator {

constexpr UINTN kMaxFileNameChars = 4096;

class FileHandleTable;

class FileHandle {
 public:
  FileHandle(FileHandleTable& table, std::shared_ptr<MountedVolume> volume, std::shared_ptr<FileNode> node);
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  EFI_FILE_PROTOCOL* Protocol() { return &io_.protocol; }

 private:
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                const CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes) noexcept;
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL* This) noexcept;
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) noexcept;
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) noexcept;
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType,
                                   UINTN* BufferSize, VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI SetInfo(EFI_FILE_PROTOCOL* This, const EFI_GUID* InformationType, UINTN BufferSize,
                                   VOID* Buffer) noexcept;
  static EFI_STATUS EFIAPI Flush(EFI_FILE_PROTOCOL* This) noexcept;

  EFI_STATUS Resolve(const CHAR16* name, std::shared_ptr<FileNode>* found) const;
  EFI_STATUS ReadDirectory(UINTN* buffer_size, VOID* buffer);

  FileHandleTable& table_;
  std::shared_ptr<MountedVolume> volume_;
  std::shared_ptr<FileNode> node_;
  UINT64 position_ = 0;  // byte offset in a file, entry index in a directory
  ProtocolRecord<EFI_FILE_PROTOCOL, FileHandle> io_;
};

class FileHandleTable {
 public:
  // A new handle on `node`; null when out of memory.
  EFI_FILE_PROTOCOL* Open(std::shared_ptr<MountedVolume> volume, std::shared_ptr<FileNode> node);
  void Close(FileHandle* handle) { handles_.erase(handle); }
  size_t Count() const { return handles_.size(); }

 private:
  std::map<FileHandle*, std::unique_ptr<FileHandle>> handles_;
};

}  // namespace emulator
