// ovmf-patch: puts our drivers and applications into an OVMF code image.
//
//   ovmf-patch --list CODE.fd
//   ovmf-patch --code CODE.fd --out NEW.fd --bds BootManagerDriver.efi
//              [--driver GUID=FILE.efi[@PROTOCOL,...]] [--app GUID=FILE.efi]
//              [--file GUID=SECTIONS] ...
//
// --bds replaces the firmware's own BDS driver (found by what it installs)
// by BootManagerDriver; --driver adds a driver that is dispatched once every
// protocol listed after '@' is installed (at once without a list); --app
// adds an application; --file adds a freeform file whose body is the given
// section stream; a file of the same name is replaced.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/tools/code_image.h"
#include "firmware/tools/driver_files.h"
#include "firmware/tools/ffs_section.h"

namespace {

using firmware::Guid;

// The file name BootManagerDriver has in every volume we build.
const Guid kBootManagerFile = *firmware::ParseGuid("8F2AC1B6-4D1E-4A57-9C3E-217D605BA411");

// Replaces the previous contents of *bytes; false only when the file cannot be opened.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Name without directory and extension: "build/Foo.efi" gives "Foo". Without a slash, find_last_of
// returns npos, and npos + 1 wraps to 0, so the path is kept from its start. The cut is at the
// first dot, so "Foo.debug.efi" gives "Foo" as well. Characters are widened one by one, which
// suits ASCII names.
std::u16string StemOf(const std::string& path) {
  std::string stem = path.substr(path.find_last_of('/') + 1);
  stem = stem.substr(0, stem.find('.'));
  return std::u16string(stem.begin(), stem.end());
}

// Returns the exit status, so that main can report and leave in one statement.
int Fail(const std::string& message) {
  std::fprintf(stderr, "ovmf-patch: %s\n", message.c_str());
  return 1;
}

void List(const firmware::CodeImage& image) {
  const int bds = firmware::FindBdsDriver(image.dxe);
  std::printf("DXE volume: %zu files, length 0x%llx, free 0x%llx\n", image.dxe.files.size(),
              static_cast<unsigned long long>(image.dxe.length),
              static_cast<unsigned long long>(firmware::FreeSpace(image.dxe)));
  for (size_t i = 0; i < image.dxe.files.size(); ++i) {
    const firmware::FfsFile& f = image.dxe.files[i];
    std::printf("%s type 0x%02X size 0x%zx%s\n", firmware::FormatGuid(f.name).c_str(), f.type, f.data.size(),
                static_cast<int>(i) == bds ? " (BDS)" : "");
  }
}

}  // namespace

// Works in two stages: the arguments are first collected and checked, then the image is loaded,
// changed in memory, laid out again and built. The output file is opened only after the build has
// succeeded, so an earlier failure leaves an existing file as it was, and --out may name the same
// file as --code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--list") {
    std::vector<uint8_t> flash;
    firmware::CodeImage image;
    std::string error;
    if (!ReadFile(args[1], &flash)) return Fail("cannot read " + args[1]);
    if (!firmware::LoadCodeImage(std::move(flash), &image, &error)) return Fail(error);
    List(image);
    return 0;
  }

  std::string code, out, bds;
  enum class Kind { kDriver, kApplication, kFreeform };
  struct Addition {
    Kind kind;
    Guid name;
    std::string path;
    std::vector<Guid> depends_on;
  };
  // Kept in command-line order, which is the order in which they are put into the volume.
  std::vector<Addition> additions;
  // Options come in pairs of name and value. An unpaired last argument is not visited here; the
  // odd count is caught after the loop. When --code, --out or --bds is repeated, the last value
  // counts.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string& value = args[i + 1];
    if (args[i] == "--code") {
      code = value;
    } else if (args[i] == "--out") {
      out = value;
    } else if (args[i] == "--bds") {
      bds = value;
    } else if (args[i] == "--driver" || args[i] == "--app" || args[i] == "--file") {
      const size_t eq = value.find('=');
      const auto name = firmware::ParseGuid(value.substr(0, eq));
      // Both tests are needed: without '=' substr returns the whole value, and a GUID standing
      // alone would parse.
      if (eq == std::string::npos || !name) return Fail("expected GUID=FILE, got " + value);
      const Kind kind = args[i] == "--driver" ? Kind::kDriver : args[i] == "--app" ? Kind::kApplication : Kind::kFreeform;
      std::string path = value.substr(eq + 1);
      std::vector<Guid> depends_on;
      const size_t at = path.find('@');
      // Only drivers take a protocol list; in the path of an application or freeform file '@' is
      // an ordinary character. The first '@' splits, so a driver's path cannot contain one. An '@'
      // with nothing after it is an error, not an empty list.
      if (kind == Kind::kDriver && at != std::string::npos) {
        const auto list = firmware::ParseGuidList(path.substr(at + 1));
        if (!list) return Fail("expected a comma-separated list of protocol GUIDs after '@' in " + value);
        depends_on = *list;
        // Cuts the list off, because the path is later used both to open the file and to derive
        // the driver's name.
        path.resize(at);
      }
      additions.push_back({kind, *name, path, depends_on});
    } else {
      return Fail("unknown argument " + args[i]);
    }
  }
  // An empty --bds is allowed and leaves the BDS driver in place.
  if (code.empty() || out.empty() || args.size() % 2 != 0)
    return Fail("usage: ovmf-patch --code CODE.fd --out NEW.fd [--bds FILE] [--driver GUID=FILE[@PROTOCOL,...]] "
                "[--app GUID=FILE] [--file GUID=SECTIONS]");

  std::vector<uint8_t> flash;
  firmware::CodeImage image;
  std::string error;
  if (!ReadFile(code, &flash)) return Fail("cannot read " + code);
  if (!firmware::LoadCodeImage(std::move(flash), &image, &error)) return Fail(error);

  if (!bds.empty()) {
    std::vector<uint8_t> pe32;
    if (!ReadFile(bds, &pe32)) return Fail("cannot read " + bds);
    const int index = firmware::FindBdsDriver(image.dxe);
    // Assigning to the same index keeps the position among the files, while the name becomes
    // kBootManagerFile.
    image.dxe.files[index] = firmware::MakeDriverFile(image.dxe, kBootManagerFile, pe32,
                                                      firmware::BootManagerDepex(), u"BootManagerDriver");
  }
  for (const Addition& a : additions) {
    std::vector<uint8_t> body;
    // For --file these bytes are already a section stream; for the other two kinds they are the
    // executable, which also needs a name, taken from the path.
    if (!ReadFile(a.path, &body)) return Fail("cannot read " + a.path);
    switch (a.kind) {
      case Kind::kDriver:
        firmware::PutFile(&image.dxe, firmware::MakeDriverFile(image.dxe, a.name, body,
                                                               firmware::DepexAllOf(a.depends_on), StemOf(a.path)));
        break;
      case Kind::kApplication:
        firmware::PutFile(&image.dxe, firmware::MakeApplicationFile(image.dxe, a.name, body, StemOf(a.path)));
        break;
      case Kind::kFreeform:
        firmware::PutFile(&image.dxe, firmware::MakeFreeformFile(image.dxe, a.name, body));
        break;
    }
  }
  // Needed once after all changes: replaced and added files shift those behind them, so the old
  // pad files no longer give the alignment that the attributes ask for.
  firmware::RelayoutVolume(&image.dxe);

  std::vector<uint8_t> result;
  if (!firmware::BuildCodeImage(&image, &result, &error)) return Fail(error);
  if (!WriteFile(out, result)) return Fail("cannot write " + out);
  return 0;
}
