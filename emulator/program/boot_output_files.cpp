/*
 * Turns the record of one boot into a folder of files and into short texts for a person.
 * WriteBootOutputs makes the folder and fills it, taking the longer texts from BootSummary and
 * StartedImagesText, which format load options and results and gather repeated entries. An output
 * that is found to be unwritable ends the work with an exception, while a failing dmidecode merely
 * leaves out the decoded SMBIOS text.
 */
#include "emulator/program/boot_output_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "emulator/runtime/variable_dump.h"
#include "emulator/scenario/variable_text.h"
#include "emulator/scenario/wide_text.h"

namespace emulator {
namespace {

void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  // Replaces the file an earlier run left under the same name.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Catches a failed open as well, since the stream then stays in its failed state through the
  // write.
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteFile(path, text.data(), text.size());
}

std::string Hex(std::span<const UINT8> bytes) {
  std::string text;
  // Room for a space, two digits and the terminator. Bytes 0A and FF become "0A FF", with no space
  // before the first.
  char buffer[4];
  for (UINT8 b : bytes) {
    std::snprintf(buffer, sizeof buffer, text.empty() ? "%02X" : " %02X", b);
    text += buffer;
  }
  return text;
}

// Load options are often a wide string (a shell command line, a loader's arguments).
std::string LoadOptionsText(const std::vector<UINT8>& options) {
  if (options.empty()) return "none";
  std::string text = std::to_string(options.size()) + " bytes: " + Hex(options);
  // The hex is always given; the text is added only if the bytes also read as 16-bit characters,
  // low byte first. 61 00 62 00 gives 4 bytes: 61 00 62 00 ("ab").
  if (options.size() % 2 == 0) {
    std::u16string wide;
    for (size_t i = 0; i + 1 < options.size(); i += 2)
      wide.push_back(static_cast<char16_t>(options[i] | options[i + 1] << 8));
    while (!wide.empty() && wide.back() == 0) wide.pop_back();
    // Starts false when nothing but terminators was there, so no empty quotes are added. A single
    // character outside printable ASCII, a zero in the middle included, drops the text.
    bool printable = !wide.empty();
    for (char16_t c : wide) printable = printable && c >= 0x20 && c < 0x7F;
    if (printable) text += " (\"" + Ucs2ToUtf8(wide) + "\")";
  }
  return text;
}

// The variable names the boot wrote, in the order first written.
std::vector<std::string> WrittenNames(const ScenarioBoot& boot) {
  std::vector<std::string> names;
  // The set finds repeats, while the vector keeps the order.
  std::set<std::string> seen;
  for (const std::string& line : boot.variable_writes) {
    // "SetVariable <name> <guid> ..."
    const size_t start = line.find(' ');
    // A missing first space is passed on as npos; adding 1 to it would wrap to 0 and search from
    // the start of the line. In "SetVariable Boot0000 ..." the spaces are at 11 and 20, so the
    // name has 20 - 11 - 1 = 8 characters.
    const size_t end = start == std::string::npos ? start : line.find(' ', start + 1);
    if (end == std::string::npos) continue;
    std::string name = line.substr(start + 1, end - start - 1);
    if (seen.insert(name).second) names.push_back(std::move(name));
  }
  return names;
}

// Runs `dmidecode --from-dump <dump>` without a shell and returns its output;
// nothing when dmidecode is not installed or fails.
std::optional<std::string> Dmidecode(const std::filesystem::path& dump) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    // Output and error text share one pipe, so both end up in the returned string.
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    const std::string path = dump.string();
    execlp("dmidecode", "dmidecode", "--from-dump", path.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit leaves the child without running exit handlers or
    // flushing output buffers copied from the parent, and the non-zero code makes the parent
    // return nothing.
    _exit(127);
  }
  // The parent's copy of the write end must be closed, or the read loop would never see the end of
  // the output.
  close(pipe_fds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  // Waits only after the pipe is drained: a child with more output than the pipe holds would block
  // on writing and never exit. The wait also reaps the child.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

}  // namespace

std::string StartedImagesText(const ScenarioBoot& boot) {
  std::string text;
  char time[32];
  for (const StartedImage& image : boot.started_images) {
    // Microseconds shown as seconds: 1234567 becomes "[    1.234567] ".
    std::snprintf(time, sizeof time, "[%5llu.%06llu] ",
                  static_cast<unsigned long long>(image.time_us / 1000000),
                  static_cast<unsigned long long>(image.time_us % 1000000));
    text += time + image.program + (image.parent.empty() ? "" : " (started by " + image.parent + ")") + "\n";
    if (!image.device_path.empty()) text += "    device path: " + image.device_path + "\n";
    if (!image.file_path.empty()) text += "    file path: " + image.file_path + "\n";
    text += "    load options: " + LoadOptionsText(image.load_options) + "\n";
    text += "    result: " +
            (image.finished ? StatusText(image.status) : std::string("still running at the end")) + "\n";
  }
  return text;
}

std::string BootSummary(const ScenarioBoot& boot) {
  std::string text = "boot " + std::to_string(boot.index + 1) + ": " + ScenarioEndName(boot.end);
  if (!boot.end_detail.empty()) text += " (" + boot.end_detail + ")";
  text += "\n";
  // Runs of the same image with the same result are counted, not repeated.
  std::string started;
  // Has no step of its own; i moves on by the length of each run. Only neighbours are merged, so
  // A, A, B, A with equal results reads as A x2, B, A and keeps the starting order.
  for (size_t i = 0; i < boot.started_images.size();) {
    const StartedImage& image = boot.started_images[i];
    const std::string entry =
        image.program + (image.finished ? " " + StatusText(image.status) : " (running)");
    size_t run = 1;
    while (i + run < boot.started_images.size()) {
      const StartedImage& next = boot.started_images[i + run];
      if (next.program != image.program || next.finished != image.finished || next.status != image.status)
        break;
      ++run;
    }
    started += (started.empty() ? "" : ", ") + entry + (run > 1 ? " x" + std::to_string(run) : "");
    i += run;
  }
  text += "  images started: " + (started.empty() ? std::string("none") : started) + "\n";
  const std::vector<std::string> names = WrittenNames(boot);
  std::string written;
  for (const std::string& name : names) written += (written.empty() ? "" : ", ") + name;
  // The number counts every write while the list names each variable once: three writes to
  // BootOrder give "3 writes (BootOrder)".
  text += "  variables written: " + std::to_string(boot.variable_writes.size()) + " writes" +
          (written.empty() ? std::string() : " (" + written + ")") + "\n";
  return text;
}

void WriteBootOutputs(const std::string& out, const ScenarioBoot& boot) {
  const std::filesystem::path folder =
      std::filesystem::path(out) / ("boot-" + std::to_string(boot.index + 1));
  std::error_code error;
  // A folder that already exists is no error, so a second run writes into the same one.
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error(folder.string() + ": cannot be created: " + error.message());

  WriteText(folder / "summary.txt", BootSummary(boot));
  WriteText(folder / "boot-log.txt",
            boot.boot_log + "\nBoot attempts (images started):\n" + StartedImagesText(boot));
  WriteText(folder / "screen.txt", boot.screen);
  WriteText(folder / "transcript.txt", boot.transcript);
  WriteText(folder / "serial.txt", boot.serial);
  for (const auto& [name, png] : boot.pictures) WriteFile(folder / name, png.data(), png.size());
  for (const auto& [name, table] : boot.acpi_tables) WriteFile(folder / name, table.data(), table.size());
  WriteText(folder / "variables-before.txt", DumpVariableStore(boot.store_before, DecodeGlobalVariable));
  WriteText(folder / "variables-after.txt", DumpVariableStore(boot.store_after, DecodeGlobalVariable));
  // An empty report is spelled out, so the file is never blank.
  WriteText(folder / "leaks.txt", boot.leak_report.empty() ? "no allocations left\n" : boot.leak_report);
  WriteText(folder / "datahub.txt", boot.data_hub);
  if (boot.smbios_dump) {
    // Must be on disk before the next step, because dmidecode reads it by path.
    WriteFile(folder / "smbios.bin", boot.smbios_dump->data(), boot.smbios_dump->size());
    if (auto decoded = Dmidecode(folder / "smbios.bin")) WriteText(folder / "smbios.txt", *decoded);
  }
}

}  // namespace emulator
