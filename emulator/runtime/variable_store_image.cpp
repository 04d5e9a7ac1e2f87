// The serialised form of a variable store:
//
//   "EMUVARS1"                                  magic
//   u64 max_variable_size, u64 non_volatile_size, u64 volatile_size
//   u32 count
//   count x { u32 attributes, 16 bytes GUID, u32 name characters (no
//             terminator), u32 data size, name as UTF-16LE, data }
//
// All numbers little-endian; the records in walk order (volatile ones first),
// which gives both lists their order back.
#include <cstring>

#include "emulator/runtime/byte_stream.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {
namespace {

constexpr char kMagic[8] = {'E', 'M', 'U', 'V', 'A', 'R', 'S', '1'};

// What SetVariable could have left in a store: kept attributes with boot
// service access, a name without NUL characters, some data. The limits are
// not checked: they may have been lowered under a full store, and then only
// new writes fail.
bool Storable(const Variable& v) {
  constexpr UINT32 kStored = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                             EFI_VARIABLE_RUNTIME_ACCESS;
  if ((v.attributes & ~kStored) != 0 || !(v.attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) return false;
  return !v.name.empty() && v.name.find(u'\0') == std::u16string::npos && !v.data.empty();
}

}  // namespace

std::vector<UINT8> VariableStore::Serialize() const {
  ByteWriter out;
  out.Raw(kMagic, sizeof kMagic);
  out.U64(limits_.max_variable_size);
  out.U64(limits_.non_volatile_size);
  out.U64(limits_.volatile_size);
  out.U32(static_cast<uint32_t>(Count()));
  for (const Variable* v : List()) {
    out.U32(v->attributes);
    out.Raw(&v->guid, sizeof v->guid);
    out.U32(static_cast<uint32_t>(v->name.size()));
    out.U32(static_cast<uint32_t>(v->data.size()));
    for (char16_t c : v->name) out.U16(c);
    out.Bytes(v->data);
  }
  return std::move(out.Result());
}

std::optional<VariableStore> VariableStore::Deserialize(std::span<const UINT8> bytes) {
  ByteReader in(bytes);
  char magic[sizeof kMagic];
  VariableStoreLimits limits;
  uint32_t count = 0;
  if (!in.Raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return std::nullopt;
  if (!in.U64(&limits.max_variable_size) || !in.U64(&limits.non_volatile_size) ||
      !in.U64(&limits.volatile_size) || !in.U32(&count))
    return std::nullopt;

  VariableStore store(limits);
  bool seen_non_volatile = false;
  for (uint32_t i = 0; i < count; ++i) {
    Variable v;
    uint32_t name_chars = 0, data_size = 0;
    std::span<const uint8_t> data;
    if (!in.U32(&v.attributes) || !in.Raw(&v.guid, sizeof v.guid) || !in.U32(&name_chars) ||
        !in.U32(&data_size))
      return std::nullopt;
    // The sizes are checked against what is left before anything is
    // allocated for them.
    if (name_chars > in.Remaining() / sizeof(CHAR16)) return std::nullopt;
    v.name.resize(name_chars);
    for (char16_t& c : v.name) {
      uint16_t unit = 0;
      if (!in.U16(&unit)) return std::nullopt;
      c = unit;
    }
    if (!in.View(data_size, &data)) return std::nullopt;
    v.data.assign(data.begin(), data.end());

    if (!Storable(v) || store.Find(v.name, v.guid) != nullptr) return std::nullopt;
    // Walk order puts every volatile variable before the non-volatile ones.
    if (v.NonVolatile())
      seen_non_volatile = true;
    else if (seen_non_volatile)
      return std::nullopt;
    store.Append(std::move(v));
  }
  if (!in.AtEnd()) return std::nullopt;
  return store;
}

}  // namespace emulator
