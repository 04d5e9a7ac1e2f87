// Writing El Torito CDs: the ISO 9660 volume descriptor set (primary, boot
// record, terminator) at sectors 16-18, the boot catalog at 19, and the
// boot image from sector 20.
#include <cstring>

#include "emulator/devices/disk_layout.h"

namespace emulator {
namespace {

constexpr UINT32 kCdSectorSize = 2048;
constexpr UINT64 kPrimaryDescriptor = 16;
constexpr UINT64 kBootRecord = 17;
constexpr UINT64 kTerminator = 18;
constexpr UINT64 kCatalog = 19;
constexpr UINT64 kImage = 20;

// Bytes 1 to 6 hold the identifier and version 1, which FindCatalog checks on each descriptor
// before it looks at the type.
std::vector<UINT8> Descriptor(UINT8 type) {
  std::vector<UINT8> sector(kCdSectorSize, 0);
  sector[0] = type;
  std::memcpy(&sector[1], "CD001", 5);
  sector[6] = 1;
  return sector;
}

void Put16(std::vector<UINT8>& s, UINTN at, UINT16 v) {
  s[at] = static_cast<UINT8>(v);
  s[at + 1] = static_cast<UINT8>(v >> 8);
}

// The low half goes first, so kCatalog (19) is stored as the hex bytes 13 00 00 00.
void Put32(std::vector<UINT8>& s, UINTN at, UINT32 v) {
  Put16(s, at, static_cast<UINT16>(v));
  Put16(s, at + 2, static_cast<UINT16>(v >> 16));
}

}  // namespace

std::shared_ptr<DiskImage> BuildElToritoCd(VolumeDirectory& volumes, UINT64 blocks, UINT64 image_blocks,
                                           std::shared_ptr<FileTree> files, const std::u16string& label) {
  auto cd = DiskImage::Create(kCdSectorSize, blocks, true);
  auto primary = Descriptor(1);
  Put32(primary, 80, static_cast<UINT32>(blocks));  // volume space size, little-endian half
  cd->WriteBytes(kPrimaryDescriptor * kCdSectorSize, primary);

  auto boot = Descriptor(0);
  std::memcpy(&boot[7], "EL TORITO SPECIFICATION", 23);
  // FindCatalog reads the catalog's sector from this offset and accepts it only when it lies past
  // the boot record, here 19 > 17.
  Put32(boot, 0x47, kCatalog);
  cd->WriteBytes(kBootRecord * kCdSectorSize, boot);
  cd->WriteBytes(kTerminator * kCdSectorSize, Descriptor(255));

  std::vector<UINT8> catalog(kCdSectorSize, 0);
  catalog[0] = 1;     // validation entry
  catalog[1] = 0xEF;  // EFI platform
  std::memcpy(&catalog[4], "EMULATED", 8);
  catalog[30] = 0x55;
  catalog[31] = 0xAA;
  UINT16 sum = 0;
  for (UINTN i = 0; i < 32; i += 2) sum = static_cast<UINT16>(sum + (catalog[i] | (catalog[i + 1] << 8)));
  // Bytes 28 and 29 are still zero while summing, so storing the negated sum brings the sixteen
  // words to zero modulo 65536: a sum of 0x1234 stores 0xEDCC. The entry's other bytes must be
  // final by now.
  Put16(catalog, 28, static_cast<UINT16>(-sum));
  catalog[32] = 0x88;  // bootable, no emulation
  UINT64 sectors = image_blocks * (kCdSectorSize / 512);
  // The count is in 512-byte units, four to a CD sector: 720 blocks give 2880. At 16384 blocks it
  // no longer fits 16 bits, and a plain cast would turn 65536 into 0.
  Put16(catalog, 32 + 6, static_cast<UINT16>(sectors > 0xFFFF ? 0xFFFF : sectors));
  Put32(catalog, 32 + 8, kImage);
  cd->WriteBytes(kCatalog * kCdSectorSize, catalog);

  FormatVolume(volumes, *cd, kImage, image_blocks, std::move(files), label);
  return cd;
}

}  // namespace emulator
