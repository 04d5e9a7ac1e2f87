/*
 * Runs boots one after another, each in a forked child, and rebuilds a boot's result from the
 * reports its child writes to a pipe. RunBoots calls RunBoot, which forks, gathers reports in
 * Collected through ReadReports and Take, then collects the child with Reap under the same
 * deadline. A boot that delivered both its ending and its store yields those; otherwise the result
 * is built from the journal and from how the process died. The store of one result, passed through
 * CopyForNextBoot, starts the next boot.
 */
#include "emulator/runtime/boot_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "emulator/runtime/boot_report.h"

namespace emulator {
namespace {

using Clock = std::chrono::steady_clock;

// What the runner has learned of one boot so far.
struct Collected {
  VariableStore journal;  // the starting store plus every change reported
  // Stays empty until the boot ends itself; RunBoot uses the store and the ending only as a pair.
  std::optional<VariableStore> store;
  std::optional<BootEnd> ending;
  VariableCounters counters;
  std::map<std::string, std::vector<UINT8>> outputs;
  bool malformed = false;
};

// Takes one report in; false when it does not parse.
bool Take(const Report& report, Collected* c) {
  switch (report.kind) {
    case ReportKind::kVariableChange: {
      std::optional<VariableChange> change = DecodeChange(report.payload);
      if (!change) return false;
      // Changes are replayed in arrival order on top of the starting store, so the journal is
      // usable at whatever point the reports stop.
      c->journal.ApplyChange(*change);
      return true;
    }
    case ReportKind::kSetOutput:
    case ReportKind::kAppendOutput: {
      std::optional<OutputPiece> piece = DecodeOutput(report.payload);
      if (!piece) return false;
      // The lookup creates a missing entry, so an append to a new name starts from empty, and a
      // set with no bytes leaves an empty output rather than none.
      std::vector<UINT8>& out = c->outputs[piece->name];
      if (report.kind == ReportKind::kSetOutput) out.clear();
      out.insert(out.end(), piece->bytes.begin(), piece->bytes.end());
      return true;
    }
    case ReportKind::kCounters: {
      std::optional<VariableCounters> counters = DecodeCounters(report.payload);
      if (!counters) return false;
      c->counters = *counters;
      return true;
    }
    case ReportKind::kStore:
      c->store = VariableStore::Deserialize(report.payload);
      return c->store.has_value();
    case ReportKind::kEnding:
      c->ending = DecodeEnding(report.payload);
      return c->ending.has_value();
  }
  return false;
}

// Rounds down to whole milliseconds. The result is never negative, which poll would take as no
// timeout, and at most 60000: with 90 s left it answers 60000 and ReadReports polls again.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

// Reads reports until the child closes the pipe, the stream breaks or the
// deadline passes; true when the pipe was closed in time.
bool ReadReports(int fd, Clock::time_point deadline, Collected* c) {
  ReportParser parser;
  std::vector<UINT8> chunk(64 * 1024);
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno != EINTR) return false;
    // Zero means the wait ran out and a negative value here is EINTR; both go back to the deadline
    // check.
    if (ready <= 0) continue;
    ssize_t n = read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return true;  // every write end is closed
    parser.Feed({chunk.data(), static_cast<size_t>(n)});
    // One read can bring several reports or only part of one, so all complete ones are taken
    // before reading on; the parser keeps the rest.
    while (std::optional<Report> report = parser.Next())
      if (!Take(*report, c)) c->malformed = true;
    if (parser.Malformed()) c->malformed = true;
    if (c->malformed) return false;
  }
  return false;
}

// Waits for the child until the deadline, then kills it; the wait after a
// SIGKILL always returns. Answers whether the runner had to kill it.
bool Reap(pid_t pid, Clock::time_point deadline, bool kill_now, int* status) {
  bool killed = false;
  while (true) {
    if (kill_now && !killed) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // Polling without blocking keeps the deadline in force; once SIGKILL is sent, a blocking wait
    // is enough.
    pid_t done = waitpid(pid, status, killed ? 0 : WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return killed;
    if (done == 0) {
      if (Clock::now() >= deadline)
        kill_now = true;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

[[noreturn]] void RunChild(UINT32 index, const VariableStore& start, const std::vector<BootResult>& previous,
                           int fd, const BootCallback& boot) {
  // A crashing boot is an expected result, not something to keep a core of.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // The session works on its own copy of the store, while `previous` refers to the child's copy of
  // the parent's memory.
  BootSession session(index, start, previous, fd);
  try {
    boot(session);
    // Reached only when the callback returns without ending the boot, because End leaves the
    // process.
    session.End({.reason = BootEndReason::Returned, .details = "the boot callback returned", .status = EFI_SUCCESS});
  } catch (const std::exception& e) {
    session.End({.reason = BootEndReason::Crashed, .details = std::string("exception: ") + e.what(), .status = EFI_ABORTED});
  } catch (...) {
    session.End({.reason = BootEndReason::Crashed, .details = "exception", .status = EFI_ABORTED});
  }
}

// Builds the result of a boot that never got a process. RunBoot passes the starting store, so the
// next boot begins with the same variables.
BootResult Failed(UINT32 index, BootEndReason reason, std::string details, VariableStore store) {
  BootResult result;
  result.index = index;
  result.ending.reason = reason;
  result.ending.status = EFI_ABORTED;
  result.ending.details = std::move(details);
  result.store = std::move(store);
  return result;
}

BootResult RunBoot(UINT32 index, const VariableStore& start, const std::vector<BootResult>& previous,
                   const BootRunSettings& settings, const BootCallback& boot) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return Failed(index, BootEndReason::Crashed, std::string("pipe: ") + std::strerror(errno), start);
  // Buffered output would otherwise be written once by each process.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    close(fds[0]);
    close(fds[1]);
    return Failed(index, BootEndReason::Crashed, std::string("fork: ") + std::strerror(error), start);
  }
  if (pid == 0) {
    // With no read end left in the child, its writes fail once the runner is gone instead of
    // filling the pipe and blocking.
    close(fds[0]);
    RunChild(index, start, previous, fds[1], boot);
  }
  // The parent must give up its write end, or read would never see end of file after the child
  // exits.
  close(fds[1]);

  // One deadline covers reading and reaping, so a child that closes the pipe early but stays alive
  // gets only the time that is left.
  const Clock::time_point deadline = Clock::now() + settings.boot_timeout;
  Collected c{start, std::nullopt, std::nullopt, {}, {}, false};
  const bool closed = ReadReports(fds[0], deadline, &c);
  close(fds[0]);
  int status = 0;
  const bool killed = Reap(pid, deadline, !closed, &status);

  BootResult result;
  result.index = index;
  result.outputs = std::move(c.outputs);
  // The ending is sent last, so together with the store it marks a complete set of reports. The
  // exit status is not consulted: a boot that reported its ending counts as ended even if Reap had
  // to kill it.
  if (c.ending && c.store && !c.malformed) {
    result.ending = std::move(*c.ending);
    result.store = std::move(*c.store);
    result.counters = c.counters;
    return result;
  }
  // Without a proper ending the journal takes the place of the store, and the counters stay at
  // their defaults even if a counters report arrived.
  result.store = std::move(c.journal);
  result.ending.status = EFI_ABORTED;
  // Tested before `killed`, because a malformed stream also makes Reap kill the child and would
  // otherwise be reported as a timeout.
  if (c.malformed) {
    result.ending.reason = BootEndReason::Crashed;
    result.ending.details = "the boot sent a report that does not parse";
  } else if (killed) {
    result.ending.reason = BootEndReason::TimedOut;
    result.ending.details = "no end within " + std::to_string(settings.boot_timeout.count()) + " ms";
  } else if (WIFSIGNALED(status)) {
    result.ending.reason = BootEndReason::Crashed;
    result.signal = WTERMSIG(status);
    result.ending.details = std::string("killed by signal ") + std::to_string(result.signal) + " (" +
                           strsignal(result.signal) + ")";
  } else if (WIFEXITED(status)) {
    result.ending.reason = BootEndReason::Crashed;
    result.ending.details = "exited with status " + std::to_string(WEXITSTATUS(status)) + " before ending the boot";
  } else {
    result.ending.reason = BootEndReason::Crashed;
    result.ending.details = "the boot's process could not be waited for";
  }
  return result;
}

}  // namespace

std::vector<BootResult> RunBoots(const VariableStore& initial, const BootRunSettings& settings,
                                 const BootCallback& boot) {
  std::vector<BootResult> results;
  results.reserve(settings.boots);
  // Even the first boot starts as after a reset: what is in flash, and
  // nothing of the caller's hooks, faults or counters.
  VariableStore start = initial.CopyForNextBoot();
  // Boots run strictly in turn, each seeing the results so far: boot 2 gets results 0 and 1. With
  // settings.boots at 0 the list stays empty.
  for (UINT32 index = 0; index < settings.boots; ++index) {
    results.push_back(RunBoot(index, start, results, settings, boot));
    // A crashed or timed-out boot hands on its journal the same way, so the chain continues.
    start = results.back().store.CopyForNextBoot();
  }
  return results;
}

}  // namespace emulator
