/*
 * Builds the display texts for boot devices, each kind from its own source: ATA IDENTIFY data, USB
 * string descriptors, the name a floppy controller's driver reports, or the MAC and IP nodes of a
 * network path. ATA devices without disk information, BEV devices and other network devices use
 * the legacy description instead. The builders that need a device first require a handle for the
 * whole path, then read from its protocols into bounded or temporary buffers. What they return is
 * a separate pool string, so nothing handed out points into driver memory.
 */
#include "devices/boot_descriptions.h"

#include "devices/device_filters.h"
#include "devices/device_lookup.h"
#include "devices/legacy_device_info.h"
#include "lib/device_path_text.h"
#include "lib/format_string.h"
#include "lib/pool_buffer.h"
#include "lib/wide_string.h"
#include "lib/service_tables.h"
#include "uefi/protocols/component_name2.h"
#include "uefi/protocols/isa_io.h"
#include "uefi/protocols/usb_io.h"
#include "uefi/protocols/block_io.h"
#include "uefi/protocols/disk_info.h"

namespace bootmanager {
namespace {

// The model field, bytes 54 to 93, lies well inside these 512 bytes.
constexpr UINT32 kIdentifySize = 512;
// "LAN(" + 12 digits + ")-" + "IPv4": 22 characters; the buffer bounds longer texts.
constexpr UINTN kNetworkDescriptionBytes = 80;
constexpr UINTN kMacDigitsStart = 4;  // after "MAC("
constexpr UINTN kMacDigitsEnd = 16;
constexpr UINTN kIpVersionLength = 4;  // "IPv4" or "IPv6"

// Copies the terminator too, and passes a null text through as null.
CHAR16* CopyWide(const CHAR16* text) {
  return text == nullptr ? nullptr : static_cast<CHAR16*>(AllocateCopyBootPool(WideStrSize(text), text));
}

// Longest device name built from descriptor or driver strings, in characters.
constexpr UINTN kDeviceNameLength = 80;
// The USB language ID for US English, the one language asked of a device.
constexpr UINT16 kUsbLanguageEnglish = 0x0409;
// An array rather than a const literal, because GetControllerName takes a pointer to non-const
// characters.
CHAR8 kEnglish[] = "en";

// Appends `text` to `name` (kDeviceNameLength characters at most), with a
// space between parts; device strings are cut rather than trusted in length.
void AppendNamePart(CHAR16* name, UINTN* length, const CHAR16* text) {
  // An empty part adds no separator, so a device with only a product string gets no leading space.
  if (text == nullptr || text[0] == 0) return;
  // With "Acme" in place and "Disk" to add, length goes from 4 to 5 for the space and ends at 9.
  if (*length != 0 && *length < kDeviceNameLength) name[(*length)++] = u' ';
  for (UINTN i = 0; text[i] != 0 && *length < kDeviceNameLength; ++i) name[(*length)++] = text[i];
  // Length is at most 80 here, so callers must supply kDeviceNameLength + 1 characters.
  name[*length] = 0;
}

// The block device at the end of the path; its handle.
bool BlockDeviceHandle(const EFI_DEVICE_PATH_PROTOCOL* path, EFI_HANDLE* handle) {
  // The lookup has to come first, since it fills in the handle that the second test opens.
  return LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, path, handle) &&
         OpenProtocolInterface(*handle, &EFI_BLOCK_IO_PROTOCOL_GUID) != nullptr;
}

// "Manufacturer Product" from the string descriptors the device names.
CHAR16* UsbDeviceName(EFI_HANDLE handle) {
  // Works on the handle's USB I/O and returns null when the device supplies no usable string,
  // leaving the choice of another text to the caller.
  auto* usbIo = static_cast<EFI_USB_IO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_USB_IO_PROTOCOL_GUID));
  if (usbIo == nullptr) return nullptr;
  EFI_USB_DEVICE_DESCRIPTOR device = {};
  if (EFI_ERROR(usbIo->UsbGetDeviceDescriptor(usbIo, &device))) return nullptr;
  CHAR16 name[kDeviceNameLength + 1] = {};
  UINTN length = 0;
  const UINT8 indexes[] = {device.StrManufacturer, device.StrProduct};
  for (UINT8 index : indexes) {
    // Index 0 in a USB descriptor means that the device has no such string.
    if (index == 0) continue;
    PoolBuffer<CHAR16> text;
    // A string that cannot be read is skipped, so the other one can still form the name alone.
    if (EFI_ERROR(usbIo->UsbGetStringDescriptor(usbIo, kUsbLanguageEnglish, index, text.Out()))) continue;
    AppendNamePart(name, &length, text.Get());
  }
  return length == 0 ? nullptr : CopyWide(name);
}

// The name that the driver managing the device's ISA I/O gives it.
CHAR16* DriverControllerName(EFI_HANDLE handle, const EFI_GUID* managed) {
  // Asks the firmware who has `managed` open on the handle, then asks those agents for the
  // controller's name. The first agent that answers decides the result.
  PoolBuffer<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> entries;
  UINTN count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(handle, managed, entries.Out(), &count))) return nullptr;
  for (UINTN i = 0; i < count; ++i) {
    // Other openers merely use the protocol; an agent with the BY_DRIVER attribute is the one
    // managing the device.
    if ((entries.Get()[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) == 0) continue;
    auto* names = static_cast<EFI_COMPONENT_NAME2_PROTOCOL*>(
        OpenProtocolInterface(entries.Get()[i].AgentHandle, &EFI_COMPONENT_NAME2_PROTOCOL_GUID));
    CHAR16* text = nullptr;
    // The null child handle asks for the name of the controller itself. An agent without Component
    // Name 2, or without an English name, is passed over.
    if (names == nullptr || EFI_ERROR(names->GetControllerName(names, handle, nullptr, kEnglish, &text))) continue;
    // The driver keeps its own copy; the caller gets a bounded one.
    CHAR16 name[kDeviceNameLength + 1] = {};
    UINTN length = 0;
    AppendNamePart(name, &length, text);
    return length == 0 ? nullptr : CopyWide(name);
  }
  return nullptr;
}

// `length` characters of `text` from `start`, or false when the text is shorter.
bool CopySlice(const CHAR16* text, UINTN start, UINTN length, CHAR16* out) {
  // Scans from the first character even though copying begins at `start`, so a short text is
  // noticed before anything past its terminator is read. For start 4 and length 12 it copies
  // characters 4 to 15 and terminates out[12]; `out` therefore needs length + 1 characters.
  for (UINTN i = 0; i < start + length; ++i) {
    if (text[i] == 0) return false;
    if (i >= start) out[i - start] = text[i];
  }
  out[length] = 0;
  return true;
}

// Takes the pieces from the path's text form: "MAC(001122334455,0x1)/IPv4(...)" becomes
// "LAN(001122334455)-IPv4".
CHAR16* DescribeUefiNetworkDevice(const EFI_DEVICE_PATH_PROTOCOL* path) {
  PoolBuffer<CHAR16> text;
  if (EFI_ERROR(DevicePathToText(path, text.Out())) || !text) return nullptr;
  const CHAR16* mac = WideStrFind(text.Get(), u"MAC");
  const CHAR16* ip = WideStrFind(text.Get(), u"IPv");
  // A stack without both nodes has no address or protocol to name.
  if (mac == nullptr || ip == nullptr) return nullptr;
  // Room for 16 - 4 = 12 digits and the terminator.
  CHAR16 macDigits[kMacDigitsEnd - kMacDigitsStart + 1];
  CHAR16 ipVersion[kIpVersionLength + 1];
  if (!CopySlice(mac, kMacDigitsStart, kMacDigitsEnd - kMacDigitsStart, macDigits) ||
      !CopySlice(ip, 0, kIpVersionLength, ipVersion))
    return nullptr;
  // The byte limit makes this 40 characters, and PrintToBuffer is given the same limit in bytes.
  CHAR16 description[kNetworkDescriptionBytes / sizeof(CHAR16)];
  PrintToBuffer(description, sizeof(description), u"LAN(%s)-%s", macDigits, ipVersion);
  return CopyWide(description);
}

}  // namespace

// A null model yields an empty string, not null.
CHAR16* AtaModelToString(const UINT8* Model) {
  // Zeroed with one extra character, so the text is terminated wherever the loop stops.
  auto* text = static_cast<CHAR16*>(AllocateZeroBootPool((kAtaModelLength + 1) * sizeof(CHAR16)));
  if (text == nullptr || Model == nullptr) return text;
  UINTN length = 0;
  for (UINTN i = 0; i < kAtaModelLength; i += 2) {
    // A zero in either half ends the text and drops the whole pair.
    if (Model[i] == 0 || Model[i + 1] == 0) break;
    // Swaps each pair: the bytes "iD", "ks" come out as "Disk".
    text[length++] = Model[i + 1];
    text[length++] = Model[i];
  }
  return text;
}

// Disk information takes precedence: once the handle has it, a failed Identify gives null and the
// legacy description is not tried.
CHAR16* DescribeAtaDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  EFI_HANDLE handle = nullptr;
  if (!LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, DevicePath, &handle)) return nullptr;
  auto* diskInfo = static_cast<EFI_DISK_INFO_PROTOCOL*>(OpenProtocolInterface(handle, &EFI_DISK_INFO_PROTOCOL_GUID));
  if (diskInfo != nullptr) {
    PoolBuffer<UINT8> identify(AllocateZeroBootPool(kIdentifySize));
    if (!identify) return nullptr;
    // Passed by address because Identify takes the buffer's capacity here and reports the data
    // size back.
    UINT32 size = kIdentifySize;
    if (EFI_ERROR(diskInfo->Identify(diskInfo, identify.Get(), &size))) return nullptr;
    // The text is built before `identify` is released on return.
    return AtaModelToString(identify.Get() + kAtaModelOffset);
  }
  CHAR16* legacy = LegacyDescriptionOf(DevicePath);
  if (legacy != nullptr) WideStrTrim(legacy, u' ');
  return legacy;
}

// Block I/O is required before the USB strings are read, so a USB device that is no disk gets no
// description.
CHAR16* DescribeUsbDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  EFI_HANDLE handle = nullptr;
  return BlockDeviceHandle(DevicePath, &handle) ? UsbDeviceName(handle) : nullptr;
}

CHAR16* DescribeIsaFloppy(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  EFI_HANDLE handle = nullptr;
  return BlockDeviceHandle(DevicePath, &handle) ? DriverControllerName(handle, &EFI_ISA_IO_PROTOCOL_GUID) : nullptr;
}

// Only the presence of a handle for the whole path matters here, so none is asked for.
CHAR16* DescribeBevDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (!LocateWholePath(&EFI_DEVICE_PATH_PROTOCOL_GUID, DevicePath, nullptr)) return nullptr;
  return LegacyDescriptionOf(DevicePath);
}

// UEFI network paths carry their address in their nodes; the rest depend on the legacy
// description.
CHAR16* DescribeNetworkDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (IsUefiNetworkBootDevice(DevicePath)) return DescribeUefiNetworkDevice(DevicePath);
  return LegacyDescriptionOf(DevicePath);
}

}  // namespace bootmanager
