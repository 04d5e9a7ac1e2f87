#include "firmware/tools/driver_files.h"

#include "firmware/tools/ffs_section.h"

namespace firmware {

namespace {

std::vector<uint8_t> UiSection(const std::u16string& name) {
  std::vector<uint8_t> body;
  for (char16_t c : name) body.insert(body.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  body.insert(body.end(), {0, 0});
  return MakeSection(kSectionUserInterface, body);
}

FfsFile MakeFile(const FirmwareVolume& volume, const Guid& name, uint8_t type, std::vector<uint8_t> sections) {
  FfsFile file;
  file.name = name;
  file.type = type;
  file.attributes = 0;
  file.state = volume.ValidState();
  file.data = std::move(sections);
  return file;
}

}  // namespace

std::vector<uint8_t> DepexAllOf(const std::vector<Guid>& protocols) {
  std::vector<uint8_t> depex;
  if (protocols.empty()) depex.push_back(kDepexTrue);
  for (size_t i = 0; i < protocols.size(); ++i) {
    depex.push_back(kDepexPush);
    depex.insert(depex.end(), protocols[i].bytes.begin(), protocols[i].bytes.end());
    if (i > 0) depex.push_back(kDepexAnd);
  }
  depex.push_back(kDepexEnd);
  return depex;
}

std::vector<uint8_t> BootManagerDepex() {
  return DepexAllOf({*ParseGuid("1E5668E2-8481-11D4-BCF1-0080C73C8881"),    // variable architectural
                     *ParseGuid("6441F818-6362-4E44-B570-7DBA31DD2453")});  // variable-write architectural
}

FfsFile MakeDriverFile(const FirmwareVolume& volume, const Guid& name, const std::vector<uint8_t>& pe32,
                       const std::vector<uint8_t>& depex, const std::u16string& ui_name) {
  std::vector<uint8_t> sections;
  AppendSection(&sections, MakeSection(kSectionDxeDepex, depex));
  AppendSection(&sections, MakeSection(kSectionPe32, pe32));
  AppendSection(&sections, UiSection(ui_name));
  return MakeFile(volume, name, kFileTypeDriver, std::move(sections));
}

FfsFile MakeFreeformFile(const FirmwareVolume& volume, const Guid& name, const std::vector<uint8_t>& sections) {
  return MakeFile(volume, name, kFileTypeFreeform, sections);
}

FfsFile MakeApplicationFile(const FirmwareVolume& volume, const Guid& name, const std::vector<uint8_t>& pe32,
                            const std::u16string& ui_name) {
  std::vector<uint8_t> sections;
  AppendSection(&sections, MakeSection(kSectionPe32, pe32));
  AppendSection(&sections, UiSection(ui_name));
  return MakeFile(volume, name, kFileTypeApplication, std::move(sections));
}

void PutFile(FirmwareVolume* volume, FfsFile file) {
  const int index = volume->Find(file.name);
  if (index >= 0) {
    volume->files[index] = std::move(file);
  } else {
    volume->files.push_back(std::move(file));
  }
}

}  // namespace firmware
