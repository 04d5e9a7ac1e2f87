// The reports a boot's process sends to the runner over its pipe.
//
// Each report is a header { u32 kind, u64 payload size } and the payload.
// Variable changes and outputs go out as they happen, so that a boot that
// dies still leaves them with the runner; the counters, the whole store and
// the ending go out last, when the boot ends itself.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/runtime/boot_result.h"

namespace emulator {

enum class ReportKind : UINT32 {
  kVariableChange = 1,
  kSetOutput,
  kAppendOutput,
  kCounters,
  kStore,
  kEnding,
};

struct Report {
  ReportKind kind{};
  std::vector<UINT8> payload;
};

std::vector<UINT8> EncodeReport(ReportKind kind, std::span<const UINT8> payload);

// Collects the bytes read from the pipe and cuts them into reports.
class ReportParser {
 public:
  void Feed(std::span<const UINT8> bytes) { buffer_.insert(buffer_.end(), bytes.begin(), bytes.end()); }
  // The next whole report; nothing while it has not fully arrived or once
  // the stream is malformed.
  std::optional<Report> Next();
  bool Malformed() const { return malformed_; }

 private:
  std::vector<UINT8> buffer_;
  size_t consumed_ = 0;
  bool malformed_ = false;
};

std::vector<UINT8> EncodeChange(const VariableChange& change);
std::optional<VariableChange> DecodeChange(std::span<const UINT8> payload);

struct OutputPiece {
  std::string name;
  std::vector<UINT8> bytes;
};
std::vector<UINT8> EncodeOutput(const std::string& name, std::span<const UINT8> bytes);
std::optional<OutputPiece> DecodeOutput(std::span<const UINT8> payload);

std::vector<UINT8> EncodeCounters(const VariableCounters& counters);
std::optional<VariableCounters> DecodeCounters(std::span<const UINT8> payload);

std::vector<UINT8> EncodeEnding(const BootEnd& ending);
std::optional<BootEnd> DecodeEnding(std::span<const UINT8> payload);

}  // namespace emulator
