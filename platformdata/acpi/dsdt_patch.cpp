#include "acpi/global_nvs_area.h"
#include "acpi/table_updates.h"
#include "hardware_access.h"

namespace platformdata {
namespace {

// The AML opcode that must stand before a name, and how far before it, for
// the name to be the declaration meant.
constexpr UINT8 kMethodOp = 0x14;  // followed by a one- or two-byte package length
constexpr UINT8 kNameOp = 0x08;
constexpr UINT8 kOperationRegionOp = 0x80;  // the second byte of ExtOp 5B 80

struct Rename {
  CHAR8 name[5];
  UINT8 opcode;
  UINT8 distance;      // bytes between the opcode and the name
  UINT16 gnvsOffset;   // the object is hidden when this GNVS byte is 0
};

constexpr Rename kRenames[] = {
    {"_AC0", kMethodOp, 2, 0x14}, {"_AL0", kNameOp, 1, 0x14},   {"_AC1", kMethodOp, 2, 0x13},
    {"_AL1", kNameOp, 1, 0x13},   {"_TC1", kMethodOp, 2, 0x15}, {"_TC2", kMethodOp, 2, 0x15},
    {"_PSV", kMethodOp, 2, 0x15}, {"_PSL", kMethodOp, 2, 0x15}, {"_TSP", kMethodOp, 2, 0x15},
};
constexpr Rename kGpeRename = {"_L1E", kMethodOp, 3, 0};

// MSR 0x17 bit 50 turns the general-purpose event 0x1E off.
constexpr UINT32 kPlatformIdMsr = 0x17;
constexpr UINT64 kGpe1EDisabled = UINT64{1} << 50;

// OperationRegion (GNVS, SystemMemory, DWordConst offset, WordConst length):
// the offset's bytes start 6 after the name, the length's 11 after it.
constexpr UINTN kRegionOffsetOperand = 6;
constexpr UINTN kRegionLengthOperand = 11;
constexpr UINTN kRegionDeclarationEnd = 13;

bool Declares(const TableBytes& dsdt, UINTN position, const Rename& rename) {
  UINT8 opcode = 0;
  return dsdt.HasName(position, rename.name) && position >= rename.distance &&
         dsdt.Read8(position - rename.distance, &opcode) && opcode == rename.opcode;
}

// The name becomes "X..." so the operating system no longer finds the object
// under its reserved name.
void Hide(TableBytes& dsdt, UINTN position) { dsdt.Write8(position, 'X'); }

}  // namespace

void PatchDsdt(TableBytes dsdt) {
  const bool areaBuilt = mGlobalNvsArea != nullptr;
  const bool gpeDisabled = (AsmReadMsr64(kPlatformIdMsr) & kGpe1EDisabled) != 0;
  for (UINTN p = 3; p + 4 <= dsdt.Size(); ++p) {
    // Without the area the settings are unknown: the thermal objects and the
    // region stay as shipped.
    if (areaBuilt) {
      for (const Rename& rename : kRenames)
        if (Declares(dsdt, p, rename) && GlobalNvsByte(rename.gnvsOffset) == 0) Hide(dsdt, p);
      UINT8 opcode = 0;
      if (dsdt.HasName(p, "GNVS") && dsdt.Read8(p - 1, &opcode) && opcode == kOperationRegionOp &&
          dsdt.Fits(p, kRegionDeclarationEnd)) {
        dsdt.Write32(p + kRegionOffsetOperand, static_cast<UINT32>(reinterpret_cast<UINTN>(mGlobalNvsArea)));
        dsdt.Write16(p + kRegionLengthOperand, static_cast<UINT16>(GLOBAL_NVS_AREA_SIZE));
      }
    }
    if (gpeDisabled && Declares(dsdt, p, kGpeRename)) Hide(dsdt, p);
  }
}

}  // namespace platformdata
