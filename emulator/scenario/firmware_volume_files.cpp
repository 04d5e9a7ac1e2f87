/*
 * Builds the volume in memory, in the order the board lists its files: each entry becomes a list
 * of sections, which SectionFile receives with the entry's GUID and file type.
 */
#include "emulator/scenario/firmware_volume_files.h"

#include "emulator/core/program_image.h"
#include "emulator/scenario/wide_text.h"

namespace emulator {
namespace {

// PUSH each GUID, AND them together, END; TRUE when there is none.
std::vector<UINT8> DependencyExpression(const std::vector<EFI_GUID>& protocols) {
  if (protocols.empty()) return DepexTrue();
  std::vector<UINT8> depex;
  for (size_t i = 0; i < protocols.size(); ++i) {
    depex.push_back(EFI_DEP_PUSH);
    const auto* raw = reinterpret_cast<const UINT8*>(&protocols[i]);
    depex.insert(depex.end(), raw, raw + sizeof(EFI_GUID));
    // The expression is postfix, so an AND follows each operand but the first: A, B, C give PUSH
    // A, PUSH B, AND, PUSH C, AND, END.
    if (i > 0) depex.push_back(EFI_DEP_AND);
  }
  depex.push_back(EFI_DEP_END);
  return depex;
}

}  // namespace

FirmwareVolumeImage BoardFirmwareVolume(const BoardDescription& board) {
  FirmwareVolumeImage volume{board.firmware_volume, {}};
  for (const board::FirmwareFile& file : board.firmware_files) {
    std::vector<FvSection> sections;
    EFI_FV_FILETYPE type = EFI_FV_FILETYPE_APPLICATION;
    if (file.kind == board::FirmwareFileKind::Driver) {
      type = EFI_FV_FILETYPE_DRIVER;
      std::vector<UINT8> depex = DependencyExpression(file.depends_on);
      // Wraps the finished expression, since SOR is only valid as the first opcode.
      if (file.on_request) depex = DepexScheduleOnRequest(depex);
      sections.push_back({EFI_SECTION_DXE_DEPEX, std::move(depex)});
    }
    sections.push_back({EFI_SECTION_PE32, ImageFileBytes(file.program)});
    // A name that is empty or does not convert to UCS-2 raises no error; the file just goes
    // without this section.
    if (auto name = Utf8ToUcs2(file.ui_name); name && !name->empty())
      sections.push_back({EFI_SECTION_USER_INTERFACE, WideStringBytes(*name)});
    volume.files.push_back(SectionFile(file.name, type, sections));
  }
  return volume;
}

}  // namespace emulator
