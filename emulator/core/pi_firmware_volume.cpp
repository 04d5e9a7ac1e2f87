/*
 * Wraps an encoded volume in a PI header and finds the body behind such a header again, as a
 * pointer into the caller's buffer rather than a copy.
 */
#include "emulator/core/pi_firmware_volume.h"

#include <cstring>

#include "uefi/firmware_volume_header.h"

namespace emulator {
namespace {

// The header with its block map: one entry and the {0, 0} terminator.
constexpr UINTN kHeaderLength = sizeof(EFI_FIRMWARE_VOLUME_HEADER) + sizeof(EFI_FV_BLOCK_MAP_ENTRY);

// Returns the value that makes the header's little-endian 16-bit words add up to 0 modulo 0x10000:
// a sum of 0x1234 gives 0xEDCC.
UINT16 HeaderChecksum(const UINT8* header, UINTN length) {
  UINT16 sum = 0;
  for (UINTN i = 0; i + 1 < length; i += 2) sum = static_cast<UINT16>(sum + (header[i] | header[i + 1] << 8));
  return static_cast<UINT16>(0x10000 - sum);
}

}  // namespace

std::vector<UINT8> EncodePiFirmwareVolume(const FirmwareVolumeImage& volume) {
  const std::vector<UINT8> body = EncodeFirmwareVolume(volume);
  // The zero fill also supplies the block map terminator, which lies past the end of the header
  // struct.
  std::vector<UINT8> out(kHeaderLength, 0);
  EFI_FIRMWARE_VOLUME_HEADER header{};
  header.FileSystemGuid = volume.name;
  header.FvLength = kHeaderLength + body.size();
  header.Signature = EFI_FVH_SIGNATURE;
  header.HeaderLength = kHeaderLength;
  header.Revision = 2;
  header.BlockMap[0] = {1, static_cast<UINT32>(header.FvLength)};
  std::memcpy(out.data(), &header, sizeof(header));
  // The sum is taken while the Checksum field is still 0, then the header is copied again to store
  // it.
  header.Checksum = HeaderChecksum(out.data(), kHeaderLength);
  std::memcpy(out.data(), &header, sizeof(header));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

bool PiFirmwareVolumeBody(const void* data, UINTN size, const UINT8** body, UINTN* body_size) {
  if (data == nullptr || size < sizeof(EFI_FIRMWARE_VOLUME_HEADER)) return false;
  EFI_FIRMWARE_VOLUME_HEADER header;
  std::memcpy(&header, data, sizeof(header));
  // These bounds keep the subtraction below from wrapping; bytes past FvLength are left out of the
  // body.
  if (header.Signature != EFI_FVH_SIGNATURE || header.FvLength > size || header.HeaderLength > header.FvLength)
    return false;
  *body = static_cast<const UINT8*>(data) + header.HeaderLength;
  *body_size = header.FvLength - header.HeaderLength;
  return true;
}

}  // namespace emulator
