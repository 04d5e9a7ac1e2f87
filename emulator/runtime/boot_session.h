// One boot as seen from inside its own process: the store it works on, the
// outputs it leaves and the call that ends it.
//
// RunBoots makes the session in the boot's child process and hands it to the
// scenario's callback. Everything the boot reports goes to the runner over a
// pipe; End sends the last of it and leaves the process.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "emulator/runtime/boot_report.h"
#include "emulator/runtime/boot_result.h"
#include "emulator/runtime/variable_store.h"

namespace emulator {

class BootSession {
 public:
  // `report_fd` is the pipe's write end; the session owns it.
  BootSession(UINT32 index, VariableStore store, const std::vector<BootResult>& previous, int report_fd);
  BootSession(const BootSession&) = delete;
  BootSession& operator=(const BootSession&) = delete;

  UINT32 Index() const { return index_; }
  // The store of this boot. Its change hook belongs to the session: every
  // committed change goes to the runner at once, so a crash loses none.
  VariableStore& Store() { return store_; }
  const std::vector<BootResult>& PreviousBoots() const { return previous_; }

  // Outputs go to the runner at once and survive a crash of the boot.
  // SetOutput replaces an output of the same name, AppendOutput extends it.
  void SetOutput(const std::string& name, std::span<const UINT8> bytes);
  void SetOutput(const std::string& name, std::string_view text);
  void AppendOutput(const std::string& name, std::span<const UINT8> bytes);
  void AppendOutput(const std::string& name, std::string_view text);
  // Producers run when the boot ends itself (not after a crash), in the order
  // they were added; each result becomes the output `name`.
  void AddOutputProducer(std::string name, std::function<std::vector<UINT8>()> producer);

  // Runs the producers, sends the counters, the store and the ending, and
  // leaves the process. Safe to call from inside a driver's service call.
  [[noreturn]] void End(const BootEnd& ending);

 private:
  void Send(ReportKind kind, std::span<const UINT8> payload);

  UINT32 index_;
  VariableStore store_;
  const std::vector<BootResult>& previous_;
  int fd_;
  bool ending_ = false;
  std::vector<std::pair<std::string, std::function<std::vector<UINT8>()>>> producers_;
};

}  // namespace emulator
