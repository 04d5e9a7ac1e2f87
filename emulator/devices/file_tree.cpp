/*
 * Keeps an in-memory directory tree addressed by backslash-separated paths. Components splits a
 * path, Walk goes to the directory holding its last part and creates missing ones on the way for
 * the Add methods, and Find follows the parts to an existing node. Parents own their children
 * while the link upwards is weak, so there is no ownership cycle. Impossible additions throw
 * std::invalid_argument, whereas a failed Find returns null.
 */
#include "emulator/devices/file_tree.h"

#include <algorithm>
#include <stdexcept>

#include "emulator/core/program_image.h"

namespace emulator {
namespace {

// Folds ASCII letters only; other characters compare exactly.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// The parts are views into the caller's text, which must outlive them. Empty parts vanish, so
// "\EFI\\BOOT" gives EFI and BOOT.
std::vector<std::u16string_view> Components(std::u16string_view path) {
  std::vector<std::u16string_view> parts;
  while (!path.empty()) {
    size_t slash = path.find(u'\\');
    std::u16string_view part = path.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    if (slash == std::u16string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return parts;
}

}  // namespace

bool SameFileName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

std::shared_ptr<FileNode> FileNode::Child(std::u16string_view name) const {
  for (const auto& child : children)
    if (SameFileName(child->name, name)) return child;
  return nullptr;
}

FileTree::FileTree() : root_(std::make_shared<FileNode>()) { root_->directory = true; }

// The directory that holds the last component of `path`, which goes to `last`.
std::shared_ptr<FileNode> FileTree::Walk(std::u16string_view path, bool create_directories,
                                         std::u16string* last) {
  auto parts = Components(path);
  // An empty path or bare backslashes name no entry: AddFile turns this null into an exception,
  // AddDirectory into the root.
  if (parts.empty()) return nullptr;
  std::shared_ptr<FileNode> directory = root_;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::shared_ptr<FileNode> next = directory->Child(parts[i]);
    if (next == nullptr) {
      if (!create_directories) return nullptr;
      next = std::make_shared<FileNode>();
      next->name = parts[i];
      next->directory = true;
      next->parent = directory;
      directory->children.push_back(next);
    }
    // Newly created directories are empty, so a file in the way can only be met before anything
    // was created, and a throw here leaves the tree unchanged.
    if (!next->directory) throw std::invalid_argument("a path runs through a file");
    directory = next;
  }
  *last = parts.back();
  return directory;
}

FileNode& FileTree::AddFile(std::u16string_view path, std::vector<UINT8> contents) {
  std::u16string name;
  std::shared_ptr<FileNode> directory = Walk(path, true, &name);
  if (directory == nullptr) throw std::invalid_argument("a file needs a name");
  if (auto existing = directory->Child(name)) {
    if (existing->directory) throw std::invalid_argument("a directory is in the way");
    // The node is reused: its name, attributes and time stay, and handles already open on it see
    // the new contents.
    existing->data = std::move(contents);
    return *existing;
  }
  auto file = std::make_shared<FileNode>();
  file->name = name;
  file->data = std::move(contents);
  file->attributes = 0x20;  // archive, as a freshly written FAT file
  file->parent = directory;
  directory->children.push_back(file);
  return *file;
}

FileNode& FileTree::AddProgram(std::u16string_view path, std::string_view program) {
  return AddFile(path, ImageFileBytes(program));
}

FileNode& FileTree::AddDirectory(std::u16string_view path) {
  std::u16string name;
  std::shared_ptr<FileNode> directory = Walk(path, true, &name);
  if (directory == nullptr) return *root_;
  if (auto existing = directory->Child(name)) {
    if (!existing->directory) throw std::invalid_argument("a file is in the way");
    return *existing;
  }
  auto added = std::make_shared<FileNode>();
  added->name = name;
  added->directory = true;
  added->parent = directory;
  directory->children.push_back(added);
  return *added;
}

bool FileTree::Remove(std::u16string_view path) {
  std::shared_ptr<FileNode> node = Find(path);
  // The root has no parent to be removed from.
  if (node == nullptr || node == root_) return false;
  auto parent = node->parent.lock();
  auto& siblings = parent->children;
  // Matched by pointer, not by name. A handle that is open on the node keeps it alive after it
  // leaves the list.
  siblings.erase(std::find(siblings.begin(), siblings.end(), node));
  return true;
}

// An empty path gives the root. "." and ".." are matched as plain names here, unlike in
// FileHandle::Resolve.
std::shared_ptr<FileNode> FileTree::Find(std::u16string_view path) const {
  std::shared_ptr<FileNode> node = root_;
  for (std::u16string_view part : Components(path)) {
    if (!node->directory) return nullptr;
    node = node->Child(part);
    if (node == nullptr) return nullptr;
  }
  return node;
}

}  // namespace emulator
