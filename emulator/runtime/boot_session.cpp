#include "emulator/runtime/boot_session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>


namespace emulator {
namespace {

// Exit codes of a boot process that could not end properly; the runner
// reports them as a crash.
constexpr int kExitReportFailed = 70;
constexpr int kExitEndedTwice = 71;

std::span<const UINT8> Bytes(std::string_view text) {
  return {reinterpret_cast<const UINT8*>(text.data()), text.size()};
}

}  // namespace

BootSession::BootSession(UINT32 index, VariableStore store, const std::vector<BootResult>& previous,
                         int report_fd)
    : index_(index), store_(std::move(store)), previous_(previous), fd_(report_fd) {
  store_.SetChangeHook([this](const VariableChange& change) {
    Send(ReportKind::kVariableChange, EncodeChange(change));
  });
}

void BootSession::Send(ReportKind kind, std::span<const UINT8> payload) {
  std::vector<UINT8> report = EncodeReport(kind, payload);
  size_t sent = 0;
  while (sent < report.size()) {
    ssize_t n = write(fd_, report.data() + sent, report.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    // The runner is gone or the pipe broke: nobody can learn how this boot
    // ends, so it ends here.
    if (n <= 0) _exit(kExitReportFailed);
    sent += static_cast<size_t>(n);
  }
}

void BootSession::SetOutput(const std::string& name, std::span<const UINT8> bytes) {
  Send(ReportKind::kSetOutput, EncodeOutput(name, bytes));
}

void BootSession::SetOutput(const std::string& name, std::string_view text) { SetOutput(name, Bytes(text)); }

void BootSession::AppendOutput(const std::string& name, std::span<const UINT8> bytes) {
  Send(ReportKind::kAppendOutput, EncodeOutput(name, bytes));
}

void BootSession::AppendOutput(const std::string& name, std::string_view text) {
  AppendOutput(name, Bytes(text));
}

void BootSession::AddOutputProducer(std::string name, std::function<std::vector<UINT8>()> producer) {
  producers_.emplace_back(std::move(name), std::move(producer));
}

void BootSession::End(const BootEnd& ending) {
  // A producer that ends the boot again would recurse; the first ending is
  // already under way, so this one gives up.
  if (ending_) _exit(kExitEndedTwice);
  ending_ = true;
  BootEnd final_ending = ending;
  for (auto& [name, producer] : producers_) {
    try {
      SetOutput(name, producer());
    } catch (...) {
      final_ending.details += (final_ending.details.empty() ? "" : "; ") + ("output " + name + " failed");
    }
  }
  Send(ReportKind::kCounters, EncodeCounters(store_.Counters()));
  Send(ReportKind::kStore, store_.Serialize());
  Send(ReportKind::kEnding, EncodeEnding(final_ending));
  close(fd_);
  std::fflush(nullptr);
  // No exit handlers: the process is a copy of the runner's, whose handlers
  // (test frameworks, leak checks) are not this boot's to run.
  _exit(0);
}

}  // namespace emulator
