/*
 * Packs what a boot reports into a byte stream and takes it apart again. EncodeReport frames a
 * payload with its kind and size, and ReportParser::Next hands out one complete frame at a time
 * from its buffer. The other functions come in pairs, one writing a payload and one reading it,
 * and both must keep the same field order. The payload decoders return nothing for input that is
 * short, has bytes left over or fails their checks.
 */
#include "emulator/runtime/boot_report.h"

#include "emulator/runtime/byte_stream.h"

namespace emulator {
namespace {

// The kind and size fields that Next reads before the payload; it must change together with them.
constexpr size_t kHeaderSize = 4 + 8;
// Far above any picture or log a boot makes; a larger size means the stream
// is not made of reports.
constexpr uint64_t kMaxPayload = uint64_t{1} << 30;

// The bounds are the first and last kinds in use. A kind added outside them would mark the stream
// as malformed until they are moved.
bool KnownKind(uint32_t kind) {
  return kind >= static_cast<uint32_t>(ReportKind::kVariableChange) &&
         kind <= static_cast<uint32_t>(ReportKind::kEnding);
}

}  // namespace

std::vector<UINT8> EncodeReport(ReportKind kind, std::span<const UINT8> payload) {
  ByteWriter out;
  out.U32(static_cast<uint32_t>(kind));
  out.Blob(payload);
  return std::move(out.Result());
}

std::optional<Report> ReportParser::Next() {
  // Stays set for good: with a wrong header the start of the next report is unknown. An empty
  // result otherwise just means more bytes are needed.
  if (malformed_) return std::nullopt;
  // Each call reads the header afresh. consumed_ moves only after a whole report was found, so an
  // incomplete one can be tried again later.
  ByteReader in(std::span<const UINT8>(buffer_).subspan(consumed_));
  uint32_t kind = 0;
  uint64_t size = 0;
  if (!in.U32(&kind) || !in.U64(&size)) return std::nullopt;
  // Tested before the payload is looked for, or a bad size would look like a report still on its
  // way.
  if (!KnownKind(kind) || size > kMaxPayload) {
    malformed_ = true;
    return std::nullopt;
  }
  std::span<const UINT8> payload;
  if (!in.View(size, &payload)) return std::nullopt;  // not all here yet
  // Copies the payload, because the span points into buffer_ and the erase below would invalidate
  // it.
  Report report{static_cast<ReportKind>(kind), {payload.begin(), payload.end()}};
  // A 100-byte payload moves this by 112. In a 300-byte buffer, 112 is not above 150 and nothing
  // is dropped; a second such report makes it 224, and the erase leaves 76 bytes.
  consumed_ += kHeaderSize + size;
  // Drop what has been handed out once it is the larger part of the buffer.
  if (consumed_ > buffer_.size() / 2) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  return report;
}

std::vector<UINT8> EncodeChange(const VariableChange& change) {
  ByteWriter out;
  const Variable& v = change.variable;
  out.U8(change.deleted ? 1 : 0);
  out.U32(v.attributes);
  out.Raw(&v.guid, sizeof v.guid);
  // Counts 16-bit characters, not bytes.
  out.U64(v.name.size());
  for (char16_t c : v.name) out.U16(c);
  out.Blob(v.data);
  return std::move(out.Result());
}

std::optional<VariableChange> DecodeChange(std::span<const UINT8> payload) {
  ByteReader in(payload);
  VariableChange change;
  Variable& v = change.variable;
  uint8_t deleted = 0;
  uint64_t name_chars = 0;
  // The name length is held against the bytes left before the resize, so a corrupt count cannot
  // ask for a huge allocation. Dividing avoids the overflow that multiplying the count could
  // bring.
  if (!in.U8(&deleted) || deleted > 1 || !in.U32(&v.attributes) || !in.Raw(&v.guid, sizeof v.guid) ||
      !in.U64(&name_chars) || name_chars == 0 || name_chars > in.Remaining() / sizeof(CHAR16))
    return std::nullopt;
  v.name.resize(name_chars);
  for (char16_t& c : v.name) {
    uint16_t unit = 0;
    if (!in.U16(&unit)) return std::nullopt;
    c = unit;
  }
  if (!in.Blob(&v.data) || !in.AtEnd()) return std::nullopt;
  change.deleted = deleted == 1;
  // A stored variable has boot service access, the kept bits only, and data.
  constexpr UINT32 kStored = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                             EFI_VARIABLE_RUNTIME_ACCESS;
  // Deletions skip these tests. For a stored variable attributes 0x3 and 0x7 pass, 0x1 lacks boot
  // service access and 0x8 is not a kept bit.
  if (!change.deleted && ((v.attributes & ~kStored) != 0 || !(v.attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) ||
                          v.data.empty()))
    return std::nullopt;
  return change;
}

std::vector<UINT8> EncodeOutput(const std::string& name, std::span<const UINT8> bytes) {
  ByteWriter out;
  out.Text(name);
  out.Blob(bytes);
  return std::move(out.Result());
}

std::optional<OutputPiece> DecodeOutput(std::span<const UINT8> payload) {
  ByteReader in(payload);
  OutputPiece piece;
  if (!in.Text(&piece.name) || !in.Blob(&piece.bytes) || !in.AtEnd()) return std::nullopt;
  return piece;
}

std::vector<UINT8> EncodeCounters(const VariableCounters& counters) {
  ByteWriter out;
  out.U64(counters.reads);
  out.U64(counters.writes);
  out.U64(counters.name_walks);
  return std::move(out.Result());
}

std::optional<VariableCounters> DecodeCounters(std::span<const UINT8> payload) {
  ByteReader in(payload);
  VariableCounters c;
  // Exactly three 64-bit numbers, 24 bytes; a longer payload is refused.
  if (!in.U64(&c.reads) || !in.U64(&c.writes) || !in.U64(&c.name_walks) || !in.AtEnd()) return std::nullopt;
  return c;
}

std::vector<UINT8> EncodeEnding(const BootEnd& ending) {
  ByteWriter out;
  out.U32(static_cast<uint32_t>(ending.reason));
  out.U64(ending.status);
  out.U32(ending.reset_type);
  out.U64(ending.time);
  out.Text(ending.details);
  out.Text(ending.image);
  return std::move(out.Result());
}

std::optional<BootEnd> DecodeEnding(std::span<const UINT8> payload) {
  ByteReader in(payload);
  BootEnd ending;
  // Read as plain numbers first, since the fields they go to are enums.
  uint32_t reason = 0, reset_type = 0;
  if (!in.U32(&reason) || !in.U64(&ending.status) || !in.U32(&reset_type) || !in.U64(&ending.time) ||
      !in.Text(&ending.details) || !in.Text(&ending.image) ||
      !in.AtEnd())
    return std::nullopt;
  // Relies on TimedOut being the last reason, and comes before the cast so that no unknown reason
  // gets through.
  if (reason > static_cast<uint32_t>(BootEndReason::TimedOut))
    return std::nullopt;
  ending.reason = static_cast<BootEndReason>(reason);
  ending.reset_type = static_cast<EFI_RESET_TYPE>(reset_type);
  return ending;
}

}  // namespace emulator
