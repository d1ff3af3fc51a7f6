// One stand-in for every program of the toolchain (python.exe, g++.exe, gcc.exe,
// windres.exe). Each test scripts its behaviour in harness-script.txt in the current
// folder; every start, its environment and every end go into harness-journal.txt there. Like a real
// console tool it writes and ends: it does nothing to let go of its output first.
// As g++, gcc and windres it reads "@file" arguments as they do (GCC's rules, the
// file's bytes in a Windows code page), and journals what they would get.
//
// Script lines: TOOL <tab> MATCH <tab> ACTION <tab> ACTION ...
//   TOOL   the program's file name in lower case, or *
//   MATCH  a text the command line must contain, or *
// The first line that fits decides; with none the tool ends with exit code 0.
// Actions, run in order:
//   exit=N        exit code (decimal or 0x hex; 0xC0000005 reads as a crash)
//   out=TEXT      to standard output; err=TEXT to standard error (\n \r \t \\ \xHH)
//   out-attributes  the attributes of the file that standard output writes into,
//                 to standard output: "output: plain\n", or the ones of
//                 "read-only hidden system" it has, as in "output: read-only\n"
//   outfill=N     N bytes of numbered lines to standard output
//   outfillcrlf=N the same with CR LF line ends, as a text-mode C runtime writes them
//   sleep=MS      wait
//   write=PATH:N  a file of N bytes, PATH relative to the current folder; when it
//                 cannot be written whole, a line to standard error and exit code 1
//   write-o       a small file at the argument after -o
//   copy-o=PATH   a copy of PATH at the argument after -o; where it cannot be
//                 written (as Windows refuses to write over a read-only or hidden
//                 file), a line on standard error and exit code 1, as a linker's
//   readonly-o    makes the file at the argument after -o read-only
//   hold-o-until=NAME  leave a process behind that holds the file at the argument
//                 after -o open without sharing until the test sets "vorn-harness-NAME"
//   half-o=PATH   the first half of PATH's bytes at the argument after -o, on the disk
//   signal=NAME   set the named event "vorn-harness-NAME" (the test waits for it)
//   await=NAME    wait until the test sets the named event "vorn-harness-NAME" (60 s at most)
//   barrier=N     wait until N tools have run at once since this one started (15 s at most)
//   below=N       wait until fewer than N tools run (15 s at most)
//   linger=MS     leave a process behind that holds this tool's standard output
//                 and error for about MS after the tool has ended
//   release       at the end, leave the console and wait until nothing else
//                 holds the output (2 s at most)
//   time          at the end, append "START<tab>END" (performance-counter ticks) to harness-times.txt
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sample/toolchain/gcc_response_files.h"
#include "sample/toolchain/host_command.h"
#include "sample/toolchain/response_file_reader.h"
#include "tests/harness/harness_text.h"


static std::string program_name() {
  std::string name = harness_module_path();
  name = name.substr(name.rfind('\\') + 1);
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return name;
}


static void write_handle(HANDLE handle, const std::string& text) {
  DWORD done = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &done, nullptr);
}

// One write a line, under a lock: under Wine, appends of parallel tools to the
// one file were seen to lose a line now and then. The wait has no end: a lock
// given up after a while lets a loaded machine lose lines again, and the lock
// of a tool ended while it held it is abandoned, which hands it on.
static void append_line(const char* path, const std::string& line) {
  HANDLE lock = CreateMutexA(nullptr, FALSE, "vorn-harness-journal");
  WaitForSingleObject(lock, INFINITE);
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  write_handle(file, line);
  CloseHandle(file);
  ReleaseMutex(lock);
  CloseHandle(lock);
}

static void journal(const std::string& line) { append_line("harness-journal.txt", line); }

// How many tools run now, and the most that ran at once since this tool's own
// start: a barrier must also pass when a quick tool has come and gone between
// two looks at the journal.
struct Running {
  int now = 0;
  int most_since_own_start = 0;
};

static Running running_tools() {
  const std::string own_start = "start\t" + std::to_string(GetCurrentProcessId()) + "\t";
  Running running;
  bool seen_own_start = false;
  for (const std::string& line : harness_split(read_file_text("harness-journal.txt"), '\n')) {
    if (line.rfind("start\t", 0) == 0) ++running.now;
    if (line.rfind("end\t", 0) == 0) --running.now;
    if (line.rfind(own_start, 0) == 0) seen_own_start = true;
    if (seen_own_start && running.now > running.most_since_own_start) running.most_since_own_start = running.now;
  }
  return running;
}

static std::string output_argument(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "-o") return args[i + 1];
  }
  return "";
}

static bool fits(const std::vector<std::string>& rule, const std::string& name, const std::string& command) {
  if (rule.size() < 2) return false;
  if (rule[0] != "*" && rule[0] != name) return false;
  return rule[1] == "*" || command.find(rule[1]) != std::string::npos;
}

static std::vector<std::string> script_rule(const std::string& name, const std::string& command) {
  for (const std::string& line : harness_split(read_file_text("harness-script.txt"), '\n')) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> rule = harness_split(line, '\t');
    if (fits(rule, name, command)) return rule;
  }
  return {};
}

static std::string numbered_lines(long bytes, const char* line_end) {
  std::string text;
  for (long n = 0; static_cast<long>(text.size()) < bytes; ++n) {
    char line[80];
    snprintf(line, sizeof line, "line %08ld of the stand-in tool's long output .............%s", n, line_end);
    text += line;
  }
  text.resize(bytes);
  return text;
}

static long long performance_counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

// The argument with which the tool starts a copy of itself that only holds
// the output handles it inherited, as a compiler server or a daemon that a real
// tool leaves behind does: "--hold-output-ms=MS".
static const char kHoldOption[] = "--hold-output-ms=";
static const char kHoldUntilOption[] = "--hold-output-until=";

// Starts the holder with this tool's output handles and option, which says how
// long it outlives this tool: kHoldOption and a time, or kHoldUntilOption and
// the event that ends it.
static void leave_holder(const std::string& option) {
  std::string command = "\"" + harness_module_path() + "\" " + option;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info = {};
  // No console of its own: the holder holds the files through its handles alone.
  if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

// The read-only, hidden and system attributes of the file behind standard output.
static std::string output_attributes() {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return "unknown";
  std::string names;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) names += " read-only";
  if (info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) names += " hidden";
  if (info.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) names += " system";
  return names.empty() ? "plain" : names.substr(1);
}

// Leaves a holder of the file at path, opened without sharing, as an antivirus
// that scans a new executable holds it: the holder inherits the handle.
static void hold_until(const std::string& path, const std::string& event) {
  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  leave_holder(kHoldUntilOption + event);
  CloseHandle(file);
}

// What a friendlier tool than the real ones would do: leave the console and wait
// until nothing else holds the output (under Wine the console host keeps it a
// moment), so that the runner finds the log free the moment the tool has ended.
static void release_output() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  char path[4 * MAX_PATH] = {};
  const DWORD length = GetFinalPathNameByHandleA(out, path, sizeof path, 0);
  FreeConsole();
  if (length == 0 || length >= sizeof path) return;
  CloseHandle(out);
  if (err != out) CloseHandle(err);
  for (int waited = 0; waited < 2000; waited += 5) {
    HANDLE alone = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (alone != INVALID_HANDLE_VALUE) {
      CloseHandle(alone);
      return;
    }
    Sleep(5);
  }
}

// What a link cut off in the middle leaves: the file begun, half of it on the
// disk. The handle stays open until the tool ends, as a linker's does.
static void write_half(const std::string& from, const std::string& to) {
  const std::string bytes = read_file_text(from);
  HANDLE file = CreateFileA(to.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  write_handle(file, bytes.substr(0, bytes.size() / 2));
  FlushFileBuffers(file);
}

static void signal_event(const std::string& name) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + name).c_str());
  SetEvent(event);
  CloseHandle(event);
}

static void await_event(const std::string& name) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + name).c_str());
  WaitForSingleObject(event, 60000);
  CloseHandle(event);
}

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]).rfind(kHoldOption, 0) == 0) {
    Sleep(static_cast<DWORD>(std::atol(argv[1] + sizeof kHoldOption - 1)));
    return 0;
  }
  if (argc == 2 && std::string(argv[1]).rfind(kHoldUntilOption, 0) == 0) {
    await_event(argv[1] + sizeof kHoldUntilOption - 1);
    return 0;
  }
  const long long started = performance_counter();
  const std::string name = program_name();
  const std::string command = GetCommandLineA();
  std::string path_value;
  harness_read_path(path_value);

  std::vector<std::string> args(argv + 1, argv + argc);
  ResponseFileExpansion expansion{args, ""};
  if (reads_response_files(name)) expansion = expand_response_files(args, read_response_file);
  if (expansion.error.empty()) args = expansion.args;
  std::string start = "start\t" + std::to_string(GetCurrentProcessId()) + "\t" + name + "\t" +
                      harness_current_folder() + "\t" + path_value;
  for (const std::string& arg : args) start += "\t" + arg;
  journal(start + "\n");
  journal("environment\t" + std::to_string(GetCurrentProcessId()) + "\t" + harness_environment_text() + "\n");
  if (!expansion.error.empty()) {
    // GCC stops before it reads any option.
    write_handle(GetStdHandle(STD_ERROR_HANDLE), name + ": error: " + expansion.error + "\n");
    journal("end\t" + std::to_string(GetCurrentProcessId()) + "\t" + name + "\t1\n");
    ExitProcess(1);
  }

  const std::vector<std::string> rule = script_rule(name, command);
  const std::string output = output_argument(args);
  unsigned int exit_code = 0;
  bool record_times = false;
  bool release = false;
  for (std::size_t i = 2; i < rule.size(); ++i) {
    const std::string& action = rule[i];
    const std::string::size_type eq = action.find('=');
    const std::string key = action.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : action.substr(eq + 1);
    if (key == "exit") {
      exit_code = static_cast<unsigned int>(std::strtoul(value.c_str(), nullptr, 0));
    } else if (key == "out") {
      write_handle(GetStdHandle(STD_OUTPUT_HANDLE), harness_unescape(value));
    } else if (key == "err") {
      write_handle(GetStdHandle(STD_ERROR_HANDLE), harness_unescape(value));
    } else if (key == "out-attributes") {
      write_handle(GetStdHandle(STD_OUTPUT_HANDLE), "output: " + output_attributes() + "\n");
    } else if (key == "outfill") {
      write_handle(GetStdHandle(STD_OUTPUT_HANDLE), numbered_lines(std::atol(value.c_str()), "\n"));
    } else if (key == "outfillcrlf") {
      write_handle(GetStdHandle(STD_OUTPUT_HANDLE), numbered_lines(std::atol(value.c_str()), "\r\n"));
    } else if (key == "sleep") {
      Sleep(static_cast<DWORD>(std::atol(value.c_str())));
    } else if (key == "write") {
      const std::string::size_type colon = value.rfind(':');
      // As a compiler whose output cannot be written: it says so and fails.
      if (!harness_write_file(value.substr(0, colon), std::string(std::atol(value.c_str() + colon + 1), 'x'))) {
        write_handle(GetStdHandle(STD_ERROR_HANDLE), value.substr(0, colon) + ": cannot be written\n");
        exit_code = 1;
      }
    } else if (key == "write-o") {
      harness_write_file(output, "object of " + command + "\n");
    } else if (key == "copy-o") {
      // Windows' CopyFile refuses a read-only or hidden file in the way; Wine's, run by root, does not.
      const DWORD there = GetFileAttributesA(output.c_str());
      const bool refused =
          there != INVALID_FILE_ATTRIBUTES && (there & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)) != 0;
      if (refused || !CopyFileA(value.c_str(), output.c_str(), FALSE)) {
        write_handle(GetStdHandle(STD_ERROR_HANDLE), "cannot open output file " + output + "\n");
        exit_code = 1;
      }
    } else if (key == "readonly-o") {
      SetFileAttributesA(output.c_str(), FILE_ATTRIBUTE_READONLY);
    } else if (key == "hold-o-until") {
      hold_until(output, value);
    } else if (key == "half-o") {
      write_half(value, output);
    } else if (key == "signal") {
      signal_event(value);
    } else if (key == "await") {
      await_event(value);
    } else if (key == "linger") {
      leave_holder(kHoldOption + value);
    } else if (key == "linger-until") {
      leave_holder(kHoldUntilOption + value);
    } else if (key == "release") {
      release = true;
    } else if (key == "time") {
      record_times = true;
    } else if (key == "barrier") {
      const long wanted = std::atol(value.c_str());
      for (int waited = 0; running_tools().most_since_own_start < wanted && waited < 15000; waited += 20) Sleep(20);
    } else if (key == "below") {
      const long limit = std::atol(value.c_str());
      for (int waited = 0; running_tools().now >= limit && waited < 15000; waited += 20) Sleep(20);
    }
  }
  if (record_times) {
    append_line("harness-times.txt", std::to_string(started) + "\t" + std::to_string(performance_counter()) + "\n");
  }
  journal("end\t" + std::to_string(GetCurrentProcessId()) + "\t" + name + "\t" +
          std::to_string(static_cast<int>(exit_code)) + "\n");
  if (release) release_output();
  ExitProcess(exit_code);
}
