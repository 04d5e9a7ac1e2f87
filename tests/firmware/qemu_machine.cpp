/*
 * Starts QEMU as a child process, polls it every 100 ms and, between polls, types the requested
 * keys through its monitor. A boot that exits with 0 is started again on the same variable store,
 * so later boots see what earlier ones wrote. One deadline covers all the boots, and one result
 * collects them: it counts boots, joins their debug logs and keeps the last exit status, which
 * decides whether to go on.
 */
#include "tests/firmware/qemu_machine.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace qemu_test {

namespace {

// Types keys through QEMU's human monitor on a Unix socket: connects once
// the socket is there, then sends every key each interval. What the monitor
// answers is read and dropped, so that its buffer never fills.
class KeyTyper {
 public:
  explicit KeyTyper(const QemuRun& run) : run_(run) {}
  ~KeyTyper() {
    if (fd_ >= 0) close(fd_);
  }
  KeyTyper(const KeyTyper&) = delete;
  KeyTyper& operator=(const KeyTyper&) = delete;

  void Tick() {
    if (run_.keys.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    // Set before connecting, so a failed connection is also retried only once per interval.
    next_ = now + std::chrono::milliseconds(static_cast<long>(run_.key_interval_seconds * 1000));
    if (fd_ < 0 && !Connect()) return;
    char answer[4096];
    // The socket is non-blocking: with nothing left to read, this returns -1 instead of stalling
    // the deadline check.
    while (read(fd_, answer, sizeof(answer)) > 0) {
    }
    for (const std::string& key : run_.keys) {
      const std::string line = "sendkey " + key + "\n";
      // MSG_NOSIGNAL keeps a monitor that has gone away from killing the test with SIGPIPE; a
      // failed send drops the connection and a later Tick reconnects.
      if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) < 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }

 private:
  bool Connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too: with Linux's 108-byte sun_path, 107 characters is the
    // longest path.
    if (run_.monitor_socket.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, run_.monitor_socket.c_str(), run_.monitor_socket.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd_);
      fd_ = -1;
      return false;
    }
    return true;
  }

  // A reference, so the run must outlive the typer.
  const QemuRun& run_;
  int fd_ = -1;
  std::chrono::steady_clock::time_point next_{};
};

// One QEMU process until it exits or the deadline passes.
void RunOnce(const QemuRun& run, std::chrono::steady_clock::time_point deadline, QemuResult* result) {
  std::vector<std::string> args = {"qemu-system-x86_64",
                                   "-machine", "q35", "-accel", "tcg", "-m", "512", "-net", "none",
                                   "-nographic", "-no-reboot", "-serial", "null",
                                   "-drive", "if=pflash,format=raw,readonly=on,file=" + run.code,
                                   "-drive", "if=pflash,format=raw,file=" + run.vars,
                                   "-debugcon", "file:" + run.debug_log,
                                   "-global", "isa-debugcon.iobase=0x402",
                                   "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"};
  if (run.keys.empty()) {
    args.insert(args.end(), {"-monitor", "none"});
  } else {
    // Clears the socket file of an earlier boot before this QEMU creates its own.
    std::filesystem::remove(run.monitor_socket);
    args.insert(args.end(), {"-monitor", "unix:" + run.monitor_socket + ",server=on,wait=off"});
  }
  args.insert(args.end(), run.args.begin(), run.args.end());
  // These pointers lead into the strings of args, which must stay unchanged until execvp.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv.data());
    // Nonzero, so a QEMU that cannot be started ends RunQemu's loop.
    _exit(127);
  }
  int status = 0;
  KeyTyper typer(run);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    typer.Tick();
    if (std::chrono::steady_clock::now() >= deadline) {
      result->timed_out = true;
      kill(pid, SIGTERM);
      // Waits until QEMU has really ended before its log is read.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A timeout or death by a signal gives -1, which also stops further boots.
  result->exit_status = !result->timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ++result->boots;
  std::ifstream log(run.debug_log, std::ios::binary);
  result->debug_log.append(std::istreambuf_iterator<char>(log), {});
}

}  // namespace

QemuResult RunQemu(const QemuRun& run) {
  QemuResult result;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<long>(run.limit_seconds * 1000));
  do {
    RunOnce(run, deadline, &result);
  } while (result.exit_status == 0 && result.boots < run.max_boots);
  return result;
}

std::string MakeRunFolder(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "qemu-runs" / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace qemu_test
