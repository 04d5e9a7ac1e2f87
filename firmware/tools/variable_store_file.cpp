/*
 * Reads the variables out of a variable store volume and writes a new set into a copy of one. Both
 * directions begin with FindStore, which checks the volume and store headers and describes in a
 * Layout where the variables lie and which of two header formats they use. They then walk the same
 * chain: header, name, data, and padding to the next multiple of 4. There is no count or index;
 * the chain ends at the first place without a start id.
 */
#include "firmware/tools/variable_store_file.h"

#include <cstring>

namespace firmware {

namespace {

const Guid kNvDataVolume = *ParseGuid("FFF12B8D-7696-4C8B-A985-2747075B4F50");
const Guid kAuthenticatedStore = *ParseGuid("AAF32C78-947B-439A-A180-2E144EC37792");
const Guid kPlainStore = *ParseGuid("DDCF3616-3275-4164-98B6-FE85707FFE7D");

constexpr uint16_t kStartId = 0x55AA;
// State bits are cleared from 1 to 0 as a variable goes through its life, so states combine with
// &: 0x3F & 0xFE is 0x3E, an added copy in transition.
constexpr uint8_t kVarAdded = 0x3F;
constexpr uint8_t kVarInDeletedTransition = 0xFE;  // cleared bit: a newer copy is being written
constexpr uint64_t kStoreHeaderSize = 28;
constexpr uint64_t kAuthenticatedHeaderSize = 60;
constexpr uint64_t kPlainHeaderSize = 32;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | static_cast<uint32_t>(Get16(p + 2)) << 16; }
void Put16(uint8_t* p, uint16_t v) { p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8); }
void Put32(uint8_t* p, uint32_t v) { Put16(p, static_cast<uint16_t>(v)), Put16(p + 2, static_cast<uint16_t>(v >> 16)); }
// Rounds up: 165 gives 168, and 168 stays.
uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// Offsets count from the start of the file. In both formats DataSize follows NameSize by 4 bytes
// and the GUID by 8, and the GUID ends the header: 36 + 8 + 16 is 60, 8 + 8 + 16 is 32.
struct Layout {
  uint64_t first = 0;  // of the first variable header
  uint64_t end = 0;    // of the store
  uint64_t header_size = 0;
  // Offsets of NameSize, DataSize and VendorGuid in a variable header.
  uint64_t name_size_at = 0;
};

bool FindStore(const std::vector<uint8_t>& file, Layout* layout, std::string* error) {
  // The minimum size covers the fixed offsets read below, up to the header length at 48.
  if (file.size() < 0x48 || std::memcmp(file.data() + 40, "_FVH", 4) != 0)
    return *error = "not a firmware volume", false;
  if (ReadGuid(file.data() + 16) != kNvDataVolume) return *error = "not a variable store volume", false;
  // The volume's header length, which is where the store begins.
  const uint64_t store = Get16(file.data() + 48);
  if (store + kStoreHeaderSize > file.size()) return *error = "store header out of range", false;
  const Guid signature = ReadGuid(file.data() + store);
  if (signature == kAuthenticatedStore) {
    layout->header_size = kAuthenticatedHeaderSize;
    layout->name_size_at = 36;
  } else if (signature == kPlainStore) {
    layout->header_size = kPlainHeaderSize;
    layout->name_size_at = 8;
  } else {
    return *error = "unknown variable store signature", false;
  }
  const uint64_t size = Get32(file.data() + store + 16);
  // Keeps layout->end inside the file; the loops that use the layout check only against end.
  if (size < kStoreHeaderSize || store + size > file.size()) return *error = "store size out of range", false;
  layout->first = Align4(store + kStoreHeaderSize);
  layout->end = store + size;
  return true;
}

}  // namespace

bool ReadVariableStore(const std::vector<uint8_t>& file, std::vector<StoredVariable>* variables, std::string* error) {
  Layout layout;
  if (!FindStore(file, &layout, error)) return false;
  variables->clear();
  std::vector<StoredVariable> in_transition;
  uint64_t offset = layout.first;
  // Erased space reads 0xFFFF and so ends the walk.
  while (offset + layout.header_size <= layout.end && Get16(file.data() + offset) == kStartId) {
    const uint8_t* h = file.data() + offset;
    const uint64_t name_size = Get32(h + layout.name_size_at);
    const uint64_t data_size = Get32(h + layout.name_size_at + 4);
    const uint64_t name_at = offset + layout.header_size;
    // A header the firmware left half written ends the store like free space.
    if (name_size > layout.end || data_size > layout.end || name_at + name_size + data_size > layout.end)
      return *error = "variable at offset " + std::to_string(offset) + " runs past the store", false;
    if (name_size % 2 != 0) return *error = "odd name size at offset " + std::to_string(offset), false;
    const uint8_t state = h[2];
    // Copies in any other state, such as deleted ones, are skipped, but their sizes still lead to
    // the next header.
    if (state == kVarAdded || state == (kVarAdded & kVarInDeletedTransition)) {
      StoredVariable v;
      v.guid = ReadGuid(h + layout.name_size_at + 8);
      v.attributes = Get32(h + 4);
      for (uint64_t i = 0; i + 1 < name_size; i += 2) {
        const char16_t c = Get16(file.data() + name_at + i);
        // Stops at the terminator; the data position below depends on name_size alone.
        if (c == 0) break;
        v.name.push_back(c);
      }
      v.data.assign(file.data() + name_at + name_size, file.data() + name_at + name_size + data_size);
      (state == kVarAdded ? *variables : in_transition).push_back(std::move(v));
    }
    // A 60-byte header at 100 with 6 bytes of name and 1 of data ends at 167, so the next one is
    // at 168.
    offset = Align4(name_at + name_size + data_size);
  }
  // A copy caught in transition counts only when no completed copy exists.
  for (StoredVariable& v : in_transition) {
    bool newer = false;
    for (const StoredVariable& w : *variables) newer = newer || (w.guid == v.guid && w.name == v.name);
    // Appended after the completed copies, hence out of store order. A second transitional copy of
    // the same variable then finds this one and is dropped.
    if (!newer) variables->push_back(std::move(v));
  }
  return true;
}

bool WriteVariableStore(const std::vector<uint8_t>& template_file, const std::vector<StoredVariable>& variables,
                        std::vector<uint8_t>* file, std::string* error) {
  Layout layout;
  if (!FindStore(template_file, &layout, error)) return false;
  *file = template_file;
  // Starts behind the store header, which stays as in the template. The 0xFF left after the last
  // variable marks the end for a reader.
  std::memset(file->data() + layout.first, 0xFF, layout.end - layout.first);
  uint64_t offset = layout.first;
  for (const StoredVariable& v : variables) {
    // Counts the terminator, at two bytes a character: "Boot" takes 10.
    const uint64_t name_size = (v.name.size() + 1) * 2;
    const uint64_t total = layout.header_size + name_size + v.data.size();
    // *file is already partly filled at this point, so its contents are of no use after a failure.
    if (offset + total > layout.end) return *error = "variables do not fit the store", false;
    uint8_t* h = file->data() + offset;
    // Header fields not set below stay zero, not 0xFF.
    std::memset(h, 0, layout.header_size);
    Put16(h, kStartId);
    h[2] = kVarAdded;
    Put32(h + 4, v.attributes);
    Put32(h + layout.name_size_at, static_cast<uint32_t>(name_size));
    Put32(h + layout.name_size_at + 4, static_cast<uint32_t>(v.data.size()));
    std::memcpy(h + layout.name_size_at + 8, v.guid.bytes.data(), 16);
    uint8_t* name = h + layout.header_size;
    for (size_t i = 0; i < v.name.size(); ++i) Put16(name + 2 * i, v.name[i]);
    Put16(name + 2 * v.name.size(), 0);
    if (!v.data.empty()) std::memcpy(name + name_size, v.data.data(), v.data.size());
    // Padding bytes keep their 0xFF. If the aligned offset passes the end, the check above rejects
    // the next variable.
    offset = Align4(offset + total);
  }
  return true;
}

}  // namespace firmware
