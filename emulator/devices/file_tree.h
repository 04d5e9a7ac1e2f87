// The files of an emulated volume, kept as a tree in memory rather than as
// FAT on the disk's bytes: the volume's boot sector on the disk names the
// volume, and the file-system driver serves the tree that goes with it.
//
//   auto files = std::make_shared<FileTree>();
//   files->AddProgram(u"\\EFI\\BOOT\\BOOTX64.EFI", "osloader");
//   files->AddFile(u"\\EFI\\BOOT\\grub.cfg", {'s', 'e', 't'});
//
// Names compare without regard to ASCII case, as on FAT. Paths use '\' and
// may start with it; empty components are skipped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uefi/base_types.h"

namespace emulator {

struct FileNode {
  std::u16string name;
  bool directory = false;
  std::vector<UINT8> data;
  std::vector<std::shared_ptr<FileNode>> children;  // directories only, in the order added
  std::weak_ptr<FileNode> parent;                   // empty for the root
  UINT64 attributes = 0;                            // EFI_FILE_* bits other than EFI_FILE_DIRECTORY
  EFI_TIME modified{2024, 1, 1, 12, 0, 0, 0, 0, 0x07FF, 0, 0};

  // The child called `name`; null when there is none.
  std::shared_ptr<FileNode> Child(std::u16string_view name) const;
};

bool SameFileName(std::u16string_view a, std::u16string_view b);

class FileTree {
 public:
  FileTree();

  // Adds or replaces the file at `path`, creating the directories on the way.
  FileNode& AddFile(std::u16string_view path, std::vector<UINT8> contents);
  // A file holding the image of the emulated program `program`, which
  // LoadImage recognises and StartImage runs.
  FileNode& AddProgram(std::u16string_view path, std::string_view program);
  FileNode& AddDirectory(std::u16string_view path);
  // False when nothing is at `path`; the root cannot be removed.
  bool Remove(std::u16string_view path);

  std::shared_ptr<FileNode> Find(std::u16string_view path) const;
  const std::shared_ptr<FileNode>& Root() const { return root_; }

 private:
  std::shared_ptr<FileNode> Walk(std::u16string_view path, bool create_directories, std::u16string* last);

  std::shared_ptr<FileNode> root_;
};

}  // namespace emulator
