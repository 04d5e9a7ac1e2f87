/*
 * Renders the hub's records as text in logging order. Records of the miscellaneous subclass carry
 * a second header whose record type selects a layout from a static table, and the layout's fields
 * are then decoded one by one from the body that follows. String ids are resolved through the HII
 * package list that matches the producer. Decoding checks each field against the body size, so a
 * short record gives a note or a shorter dump in place of a value. The file writer only stores the
 * same text.
 */
#include "emulator/services/data_hub_text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "uefi/device_path.h"

namespace emulator {
namespace {

// The order matters: DescribeField uses the value as an index into kSizes.
enum class Kind { String, U16, U32, U64, Uuid, Path, Hex };

// The offset counts from the end of the subclass header, not from the start of the record's data.
struct Field {
  const char* name;
  size_t offset;
  Kind kind;
  size_t size = 0;  // Hex: bytes (0: to the end of the body)
};

struct RecordLayout {
  UINT32 record_type;
  const char* name;
  std::vector<Field> fields;
};

// Offsets are packed without alignment gaps. In the BIOS vendor record three 2-byte string ids
// fill 0 to 5, the U64 fills 6 to 13, and the last field ends at 34 + 4 = 38 bytes. A record type
// without an entry here is still printed, as a hex dump.
const std::vector<RecordLayout>& Layouts() {
  static const std::vector<RecordLayout> layouts = {
      {EFI_MISC_BIOS_VENDOR_RECORD_NUMBER,
       "BIOS vendor",
       {{"Vendor", 0, Kind::String},
        {"Version", 2, Kind::String},
        {"Release date", 4, Kind::String},
        {"Starting address", 6, Kind::U64},
        {"Device size value", 14, Kind::U16},
        {"Device size exponent", 16, Kind::U16},
        {"Characteristics", 18, Kind::Hex, 16},
        {"Release and EC release", 34, Kind::Hex, 4}}},
      {EFI_MISC_SYSTEM_MANUFACTURER_RECORD_NUMBER,
       "system manufacturer",
       {{"Manufacturer", 0, Kind::String},
        {"Product name", 2, Kind::String},
        {"Version", 4, Kind::String},
        {"Serial number", 6, Kind::String},
        {"UUID", 8, Kind::Uuid},
        {"Wake-up type", 24, Kind::U32},
        {"SKU number", 28, Kind::String},
        {"Family", 30, Kind::String}}},
      {EFI_MISC_BASE_BOARD_MANUFACTURER_RECORD_NUMBER,
       "base board manufacturer",
       {{"Manufacturer", 0, Kind::String},
        {"Product name", 2, Kind::String},
        {"Version", 4, Kind::String},
        {"Serial number", 6, Kind::String},
        {"Asset tag", 8, Kind::String},
        {"Location in chassis", 10, Kind::String},
        {"Feature flags", 12, Kind::U32},
        {"Board type", 16, Kind::U32},
        {"Links", 20, Kind::Hex}}},
      {EFI_MISC_CHASSIS_MANUFACTURER_RECORD_NUMBER,
       "chassis manufacturer",
       {{"Manufacturer", 0, Kind::String},
        {"Version", 2, Kind::String},
        {"Serial number", 4, Kind::String},
        {"Asset tag", 6, Kind::String},
        {"Chassis type", 8, Kind::U32},
        {"Boot-up state", 12, Kind::U32},
        {"Power supply state", 16, Kind::U32},
        {"Thermal state", 20, Kind::U32},
        {"Security state", 24, Kind::U32},
        {"Rest", 28, Kind::Hex}}},
      {EFI_MISC_PORT_INTERNAL_CONNECTOR_DESIGNATOR_RECORD_NUMBER,
       "port connector",
       {{"Internal designator", 0, Kind::String},
        {"External designator", 2, Kind::String},
        {"Internal connector type", 4, Kind::U32},
        {"External connector type", 8, Kind::U32},
        {"Port type", 12, Kind::U32},
        {"Device path", 16, Kind::Path}}},
      {EFI_MISC_SYSTEM_SLOT_DESIGNATION_RECORD_NUMBER,
       "system slot",
       {{"Designation", 0, Kind::String},
        {"Slot type", 2, Kind::U32},
        {"Data bus width", 6, Kind::U32},
        {"Current usage", 10, Kind::U32},
        {"Slot length", 14, Kind::U32},
        {"Slot id", 18, Kind::U16},
        {"Characteristics", 20, Kind::U32},
        {"Rest", 24, Kind::Hex}}},
      {EFI_MISC_ONBOARD_DEVICE_RECORD_NUMBER,
       "on-board device",
       {{"Description", 0, Kind::String}, {"Status", 2, Kind::U32}, {"Device path", 6, Kind::Path}}},
      {EFI_MISC_OEM_STRING_RECORD_NUMBER, "OEM string", {{"OEM string", 0, Kind::String}}},
      {EFI_MISC_SYSTEM_OPTION_STRING_RECORD_NUMBER, "system option", {{"Option", 0, Kind::String}}},
      {EFI_MISC_NUMBER_OF_INSTALLABLE_LANGUAGES_RECORD_NUMBER,
       "installable languages",
       {{"Installable languages", 0, Kind::U16}, {"Flags", 2, Kind::U32}, {"Current language", 6, Kind::U16}}},
      {EFI_MISC_PORTABLE_BATTERY_RECORD_NUMBER,
       "portable battery",
       {{"Location", 0, Kind::String},
        {"Manufacturer", 2, Kind::String},
        {"Manufacture date", 4, Kind::String},
        {"Serial number", 6, Kind::String},
        {"Device name", 8, Kind::String},
        {"Rest", 10, Kind::Hex}}},
      {EFI_MISC_BOOT_INFORMATION_STATUS_RECORD_NUMBER,
       "boot information status",
       {{"Status", 0, Kind::U32}, {"Data", 4, Kind::Hex}}},
  };
  return layouts;
}

std::string GuidText(const EFI_GUID& guid) {
  // 32 digits, 4 hyphens and the terminator make 37.
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2,
                guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// The digit count is a minimum padded with zeros: 0x1F gives 0x001F with 4 digits and 0x1F with 1.
std::string Hex(UINT64 value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// Assembles the value bytewise, so the source may be unaligned: bytes 34 12 give 0x1234. The size
// may be at most 8.
UINT64 Little(const UINT8* at, size_t size) {
  UINT64 value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<UINT64>(at[i]) << (8 * i);
  return value;
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    // Code units below 0x80 take one byte, those below 0x800 two and the rest three: 0xE9 becomes
    // C3 A9 and 0x20AC becomes E2 82 AC.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The first list with the GUID wins. The handle is written only on a match, so the caller must set
// it to null beforehand.
const HiiPackageList* FindList(const HiiDatabase* hii, const EFI_GUID& guid, EFI_HII_HANDLE* handle) {
  if (hii == nullptr) return nullptr;
  for (EFI_HII_HANDLE h : hii->Handles()) {
    const HiiPackageList* list = hii->Find(h);
    if (list != nullptr && list->guid == guid) {
      *handle = h;
      return list;
    }
  }
  return nullptr;
}

std::string DescribeField(const Field& field, const UINT8* body, size_t size, const HiiDatabase* hii,
                          EFI_HII_HANDLE strings) {
  // Minimum bytes by Kind. Path and Hex have 0 because their length is settled later from what is
  // left of the body.
  static const size_t kSizes[] = {2, 2, 4, 8, 16, 0, 0};
  const size_t width = kSizes[static_cast<int>(field.kind)];
  // The offset is tested first so that the subtraction cannot wrap. A U32 at offset 12 needs a
  // body of at least 16 bytes.
  if (field.offset > size || width > size - field.offset) return "(outside the record)";
  const UINT8* at = body + field.offset;
  switch (field.kind) {
    case Kind::String: {
      const auto id = static_cast<EFI_STRING_ID>(Little(at, 2));
      std::string text = "string " + std::to_string(id);
      // A handle that is not null implies a database, since FindList sets it only when hii is
      // given. Without one the bare id is printed.
      if (strings != nullptr) {
        auto value = hii->String(strings, id, "en-US");
        text += value ? " \"" + Utf8(*value) + "\"" : " (no text)";
      }
      return text;
    }
    case Kind::U16:
      return Hex(Little(at, 2), 4);
    case Kind::U32:
      return Hex(Little(at, 4), 8);
    case Kind::U64:
      return Hex(Little(at, 8), 16);
    case Kind::Uuid: {
      EFI_GUID guid;
      // Copied out because the field may lie at an unaligned address.
      std::memcpy(&guid, at, sizeof guid);
      return GuidText(guid);
    }
    case Kind::Path:
      return DevicePathText(at, size - field.offset);
    case Kind::Hex: {
      // A fixed size is cut to what the body still holds: 16 bytes wanted at offset 18 of a
      // 30-byte body prints 12.
      const size_t count = field.size == 0 ? size - field.offset : std::min(field.size, size - field.offset);
      std::string text;
      for (size_t i = 0; i < count; ++i) {
        // Room for a space, two digits and the terminator.
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : " ", at[i]);
        text += byte;
      }
      return text;
    }
  }
  return {};
}

const char* ClassName(UINT64 record_class) {
  // Compares the whole value, so a record class with several bits set prints as "other".
  switch (record_class) {
    case EFI_DATA_RECORD_CLASS_DEBUG: return "DEBUG";
    case EFI_DATA_RECORD_CLASS_ERROR: return "ERROR";
    case EFI_DATA_RECORD_CLASS_DATA: return "DATA";
    case EFI_DATA_RECORD_CLASS_PROGRESS_CODE: return "PROGRESS_CODE";
    default: return "other";
  }
}

}  // namespace

// Walks the nodes by their own length fields until the end node. A broken path keeps the nodes
// read so far and gets a note appended. An ACPI root node, a PCI node for device 0x1F function 0
// and the end node take 12 + 6 + 4 = 22 bytes and give "PciRoot(0x0)/Pci(0x1F,0x0)" when the
// root's uid is 0.
std::string DevicePathText(const UINT8* path, size_t size) {
  std::string text;
  size_t at = 0;
  while (true) {
    // A node header is type, subtype and a 2-byte length. The subtraction cannot wrap, because the
    // check below keeps at from passing size.
    if (size - at < 4) return text + (text.empty() ? "" : "/") + "(truncated)";
    const UINT8 type = path[at], sub = path[at + 1];
    const size_t length = static_cast<size_t>(Little(path + at + 2, 2));
    // A length under 4 would not even cover the header, and 0 would keep the loop on the same node
    // for good.
    if (length < 4 || length > size - at) return text + (text.empty() ? "" : "/") + "(malformed)";
    // Only the end of the entire path stops the walk; an end node of another subtype is printed as
    // a generic node and the walk goes on.
    if (type == END_DEVICE_PATH_TYPE && sub == END_ENTIRE_DEVICE_PATH_SUBTYPE) return text.empty() ? "End" : text;
    std::string node;
    // The exact length guarantees that the hid and uid reads stay inside the node. Other lengths
    // fall through to the generic form.
    if (type == ACPI_DEVICE_PATH && sub == ACPI_DP && length == 12) {
      const auto hid = static_cast<UINT32>(Little(path + at + 4, 4));
      const auto uid = static_cast<UINT32>(Little(path + at + 8, 4));
      if (hid == EisaPnpId(0x0A03)) {
        // The PCI root bridge id gets its own name, so this test must come before the general PNP
        // one, which it would also satisfy.
        node = "PciRoot(" + Hex(uid, 1) + ")";
      } else if ((hid & 0xFFFF) == 0x41D0) {
        // The low half 0x41D0 is the compressed form of "PNP" and the high half is the product
        // number: 0x050141D0 gives PNP0501.
        char pnp[16];
        std::snprintf(pnp, sizeof pnp, "PNP%04X", hid >> 16);
        node = std::string("Acpi(") + pnp + "," + Hex(uid, 1) + ")";
      } else {
        node = "Acpi(" + Hex(hid, 8) + "," + Hex(uid, 1) + ")";
      }
    } else if (type == HARDWARE_DEVICE_PATH && sub == HW_PCI_DP && length == 6) {
      // The node stores the function before the device, while the text puts the device first.
      node = "Pci(" + Hex(path[at + 5], 1) + "," + Hex(path[at + 4], 1) + ")";
    } else {
      node = "Path(" + std::to_string(type) + "," + std::to_string(sub) + ")";
    }
    text += (text.empty() ? "" : "/") + node;
    at += length;
  }
}

std::string DescribeDataHubRecords(const DataHub& hub, const HiiDatabase* hii) {
  std::ostringstream out;
  size_t number = 0;
  for (const auto& record : hub.Records()) {
    const EFI_DATA_RECORD_HEADER& header = record->Header();
    const bool misc = header.DataRecordGuid == EFI_MISC_SUBCLASS_GUID;
    // The number is the position in this listing, starting at 1, and not the monotonic count.
    out << "Record " << ++number << ": " << (misc ? "miscellaneous subclass" : GuidText(header.DataRecordGuid))
        << ", class " << ClassName(header.DataRecordClass) << ", producer " << GuidText(header.ProducerName);
    const UINT8* data = record->Data();
    const size_t size = record->DataSize();
    // Other subclasses, and data too short for the subclass header, get their size only.
    if (!misc || size < sizeof(EFI_SUBCLASS_TYPE1_HEADER)) {
      out << ", " << size << " bytes of data\n";
      continue;
    }
    EFI_SUBCLASS_TYPE1_HEADER subclass;
    // Copied out because the data follows the record header at whatever alignment that leaves.
    std::memcpy(&subclass, data, sizeof subclass);
    const UINT8* body = data + sizeof subclass;
    const size_t body_size = size - sizeof subclass;
    out << ", " << body_size << " bytes of body\n";
    const RecordLayout* layout = nullptr;
    for (const RecordLayout& l : Layouts())
      if (l.record_type == subclass.RecordType) layout = &l;
    out << "  Instance " << subclass.Instance << ", SubInstance " << subclass.SubInstance << ", RecordType "
        << subclass.RecordType << " (" << (layout != nullptr ? layout->name : "unknown") << ")\n";
    EFI_HII_HANDLE strings = nullptr;
    // Only the handle is needed. It stays null when no list has the producer's GUID, and strings
    // then print as ids.
    FindList(hii, header.ProducerName, &strings);
    if (layout == nullptr) {
      // An unknown type is shown whole through a makeshift field, where Hex size 0 means up to the
      // end of the body.
      out << "  Body: " << DescribeField({"Body", 0, Kind::Hex}, body, body_size, hii, strings) << "\n";
      continue;
    }
    for (const Field& field : layout->fields)
      out << "  " << field.name << ": " << DescribeField(field, body, body_size, hii, strings) << "\n";
  }
  return out.str();
}

// A failed open leaves the stream in an error state, which the insertion keeps and the result
// reports.
bool WriteDataHubText(const DataHub& hub, const HiiDatabase* hii, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  out << DescribeDataHubRecords(hub, hii);
  return static_cast<bool>(out);
}

}  // namespace emulator
