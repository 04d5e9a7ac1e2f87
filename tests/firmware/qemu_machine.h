// One run of QEMU on OVMF: the q35 machine without KVM and without network,
// the code image read-only and a copy of a variable store file writable, the
// debug console (port 0x402) into a file and isa-debug-exit at port 0xF4.
// Every run has a wall-clock limit; at the limit QEMU is asked to quit, so
// that it writes back what the firmware wrote to flash. A run may type keys:
// then QEMU's monitor listens on a Unix socket and the keys are sent with
// "sendkey" over and over, from QEMU's start until it exits, so that the
// firmware sees them whenever it polls, however slowly it runs.
#pragma once

#include <string>
#include <vector>

namespace qemu_test {

struct QemuRun {
  std::string code;               // OVMF code image
  std::string vars;               // variable store file, changed in place
  std::string debug_log;          // what the firmware writes to port 0x402
  std::vector<std::string> args;  // disks and devices
  double limit_seconds = 60;        // for all boots together
  int max_boots = 1;                // a reset ends QEMU (-no-reboot); it is started again up to this many boots
  std::vector<std::string> keys;    // QEMU key names ("f5", "delete"), each sent in turn; none: no monitor
  std::string monitor_socket;       // the monitor's socket when keys are sent (short: a Unix socket path)
  double key_interval_seconds = 0.2;
};

struct QemuResult {
  bool timed_out = false;
  int exit_status = -1;  // of the last boot: 33 when the report loader ended it, 0 after a reset
  int boots = 0;
  std::string debug_log;  // of all boots
};

QemuResult RunQemu(const QemuRun& run);

// A fresh folder for one test's files under the test's working folder.
std::string MakeRunFolder(const std::string& name);

}  // namespace qemu_test
