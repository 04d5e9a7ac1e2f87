// The port connector and on-board device record handlers and the device
// paths they put into their records.
#include "device_path_bytes.h"
#include "memory.h"
#include "smbios/misc_record_handlers.h"
#include "smbios/misc_record_table.h"
#include "uefi/framework/data_hub.h"

namespace platformdata {
namespace {

// An unfinished path of 18 bytes, 12 for the PCI root and 6 for the PCI node, which the keyboard,
// mouse and serial paths extend.
constexpr auto kLpc = DevicePathBytes().PciRoot().Pci(0x1F, 0);
// A bare 4-byte end node, for ports whose designator has no entry in kPortConnectorPaths.
constexpr auto kEndOnly = DevicePathBytes().End();
constexpr auto kPs2Keyboard = kLpc.Acpi(0x0303, 0).End();
constexpr auto kPs2Mouse = kLpc.Acpi(0x0303, 1).End();
constexpr auto kSerialPort = kLpc.Acpi(0x0501, 0).End();
constexpr auto kUsbEhci1 = DevicePathBytes().PciRoot().Pci(0x1D, 0).End();
constexpr auto kUsbEhci2 = DevicePathBytes().PciRoot().Pci(0x1A, 0).End();
// Takes 12 + 3 * 6 + 4 = 34 bytes, which fills DevicePathBytes exactly; one more node would not
// fit.
constexpr auto kNetwork = DevicePathBytes().PciRoot().Pci(0x8, 0).Pci(0x1F, 0).Pci(0x7, 0).End();
constexpr auto kIde = DevicePathBytes().PciRoot().Pci(0x1F, 1).End();
constexpr auto kSata = DevicePathBytes().PciRoot().Pci(0x1F, 2).End();
constexpr auto kGraphics = DevicePathBytes().PciRoot().Pci(0x2, 0).End();
constexpr auto kRootPort = DevicePathBytes().PciRoot().Pci(0x1C, 0).End();

// Holds a pointer so that several designators can share one path, as 22 and 24 share kUsbEhci1.
struct PathByDesignator {
  UINT16 InternalDesignator;
  const DevicePathBytes* Path;
};

// Keyed by the record's internal designator id.
constexpr PathByDesignator kPortConnectorPaths[] = {
    {15, &kPs2Keyboard}, {17, &kPs2Mouse}, {19, &kSerialPort}, {22, &kUsbEhci1}, {24, &kUsbEhci1},
    {26, &kUsbEhci1},    {28, &kUsbEhci1}, {30, &kUsbEhci1},   {32, &kUsbEhci1}, {34, &kUsbEhci1},
    {36, &kUsbEhci2},    {38, &kUsbEhci2}, {40, &kUsbEhci2},   {42, &kUsbEhci2}, {44, &kUsbEhci2},
    {46, &kUsbEhci2},    {48, &kUsbEhci2}, {49, &kNetwork},    {51, &kIde},      {53, &kSata},
    {55, &kSata},        {57, &kSata},     {59, &kSata},       {61, &kSata},     {63, &kSata},
};

constexpr PathByDesignator kOnboardDevicePaths[] = {{80, &kGraphics}, {82, &kRootPort}};

// The offset is where the path starts in the record body; the room is the number of path bytes the
// incoming Size already counts.
constexpr UINTN kPortPathOffset = 16;
constexpr UINTN kPortPathRoom = 34;
constexpr UINTN kOnboardPathOffset = 6;
constexpr UINTN kOnboardPathRoom = 4;

// Evaluated at compile time, so a path too long for the record body stops the build instead of
// overrunning the body in CopyMem.
constexpr bool PathsFit(const PathByDesignator* paths, UINTN count, UINTN offset) {
  for (UINTN i = 0; i < count; ++i)
    if (offset + paths[i].Path->Size > kMiscRecordBodyCapacity) return false;
  return true;
}
static_assert(PathsFit(kPortConnectorPaths, sizeof kPortConnectorPaths / sizeof kPortConnectorPaths[0],
                       kPortPathOffset));
// The count is written by hand and must follow the table, or added rows go unchecked.
static_assert(PathsFit(kOnboardDevicePaths, 2, kOnboardPathOffset));
// The keyboard path is 12 + 6 + 12 + 4 = 34 bytes and the EHCI path 12 + 6 + 4 = 22; the size
// corrections in the handlers depend on such lengths.
static_assert(kPs2Keyboard.Size == kPortPathRoom && kUsbEhci1.Size == 22 && kEndOnly.Size == 4);

template <UINTN N>
const DevicePathBytes* FindPath(const PathByDesignator (&paths)[N], UINT16 designator) {
  for (const PathByDesignator& entry : paths)
    if (entry.InternalDesignator == designator) return entry.Path;
  return nullptr;
}

// Low byte first: the bytes 0x16 0x00 give designator 22.
UINT16 ReadId(const UINT8* body) { return static_cast<UINT16>(body[0] | (body[1] << 8)); }

// Each handler passes its own flag to RecordAlreadyProduced and RecordProduced, so the two record
// types do not disturb each other.
bool mPortConnectorProduced;
bool mOnboardDeviceProduced;

}  // namespace

EFI_STATUS EFIAPI CompletePortConnectorRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log) {
  EFI_STATUS status = CheckHandlerArguments(RecordNumber, EFI_MISC_PORT_INTERNAL_CONNECTOR_DESIGNATOR_RECORD_NUMBER,
                                            Size, RecordData, Log, true);
  if (EFI_ERROR(status)) return status;
  if (RecordAlreadyProduced(&mPortConnectorProduced, Log)) return EFI_SUCCESS;
  const DevicePathBytes* path = FindPath(kPortConnectorPaths, ReadId(RecordData));
  if (path == nullptr) path = &kEndOnly;
  // Size is corrected from the 34 bytes of room to the real path length: an EHCI path of 22 bytes
  // makes the record 12 shorter, the end node alone 30 shorter.
  CopyMem(RecordData + kPortPathOffset, path->Bytes, path->Size);
  *Size = static_cast<UINT32>(*Size - kPortPathRoom + path->Size);
  return RecordProduced(&mPortConnectorProduced, Log);
}

EFI_STATUS EFIAPI CompleteOnboardDeviceRecord(UINT16 RecordNumber, UINT32* Size, UINT8* RecordData, UINT8* Log) {
  EFI_STATUS status =
      CheckHandlerArguments(RecordNumber, EFI_MISC_ONBOARD_DEVICE_RECORD_NUMBER, Size, RecordData, Log, false);
  if (EFI_ERROR(status)) return status;
  if (RecordAlreadyProduced(&mOnboardDeviceProduced, Log)) return EFI_SUCCESS;
  // Here Size counts only 4 path bytes, so the 22-byte graphics path lengthens the record by 18. A
  // designator without an entry leaves body and size as they came.
  if (const DevicePathBytes* path = FindPath(kOnboardDevicePaths, ReadId(RecordData))) {
    CopyMem(RecordData + kOnboardPathOffset, path->Bytes, path->Size);
    *Size = static_cast<UINT32>(*Size - kOnboardPathRoom + path->Size);
  }
  return RecordProduced(&mOnboardDeviceProduced, Log);
}

}  // namespace platformdata
