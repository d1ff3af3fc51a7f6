// The build's reference: one thread that starts the command lines of
// bench-commands.txt (in its current folder, an install folder) the way the
// launcher's runner does (a fresh log file each for both output streams,
// CREATE_NO_WINDOW, the current folder as theirs, the compilers' folder at the
// head of PATH), the first LEAD lines and the last TRAIL lines one at a time and
// the others N at a time with one wait-for-any call. It reads no output back and
// only deletes each log, and lists the commands that failed in
// bench-spawner-failures.txt. When it is done it writes into
// bench-spawner-seconds.txt the seconds of its three parts, from the first start
// to the last end: the LEAD lines, the others, the TRAIL lines.
// Command-line tail: N LEAD TRAIL, then "own-console" to open a console first,
// as the launcher does in a first launch, or "shared-console" to open one and
// give it to the children instead of one each.
// Exit code: how many children could not start or ended with a failure.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process_start.h"
#include "tests/harness/harness_text.h"

struct Child {
  HANDLE process = nullptr;
  std::string log;
  std::size_t line = 0;  // the command's index in bench-commands.txt
};

static long long ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

static Child start(const std::vector<std::string>& commands, std::size_t line, const std::string& log, DWORD flags) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = startup.hStdError = out;
  std::string command = commands[line];
  PROCESS_INFORMATION info = {};
  // The launcher's own start, which tries again when Wine's loader fails a new process at once.
  const BOOL started = create_process(command.data(), TRUE, flags, nullptr, nullptr, startup, info);
  CloseHandle(out);
  Child child;
  child.log = log;
  child.line = line;
  if (started) {
    CloseHandle(info.hThread);
    child.process = info.hProcess;
  }
  return child;
}

// 0 when the child ran and succeeded; a failure goes into failures, with the
// command's line number in bench-commands.txt and its exit code.
static int finish(Child& child, FILE* failures) {
  DWORD code = 1;
  if (child.process) {
    WaitForSingleObject(child.process, INFINITE);
    GetExitCodeProcess(child.process, &code);
    CloseHandle(child.process);
  }
  DeleteFileA(child.log.c_str());
  if (code != 0 && failures) {
    std::fprintf(failures, "line %zu: %s\n", child.line + 1,
                 child.process ? ("exit code " + std::to_string(code)).c_str() : "not started");
  }
  return code != 0;
}

// A log of its own for each command run alone: under Wine the console host of
// the one before may still hold that one's log for a moment.
static std::string alone_log(std::size_t line) { return "bench-alone-" + std::to_string(line) + ".log"; }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int) {
  const std::string options = tail ? tail : "";
  char* rest = nullptr;
  const std::size_t at_once = std::strtoul(options.c_str(), &rest, 10);
  const std::size_t lead = std::strtoul(rest, &rest, 10);
  const std::size_t trail = std::strtoul(rest, &rest, 10);
  const bool shared_console = options.find("shared-console") != std::string::npos;
  if (shared_console || options.find("own-console") != std::string::npos) AllocConsole();
  const DWORD flags = shared_console ? 0 : CREATE_NO_WINDOW;
  const std::vector<std::string> commands = harness_split(read_file_text("bench-commands.txt"), '\n');
  if (commands.size() < lead + trail || at_once < 1) return 1;
  char cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, cwd);
  std::vector<char> old_path(32768, '\0');
  GetEnvironmentVariableA("PATH", old_path.data(), static_cast<DWORD>(old_path.size()));
  SetEnvironmentVariableA("PATH", (std::string(cwd) + "\\toolchain\\gcc\\bin;" + old_path.data()).c_str());

  FILE* failed = std::fopen("bench-spawner-failures.txt", "w");
  const long long begin = ticks();
  int failures = 0;
  std::size_t next = 0;
  for (; next < lead; ++next) {
    Child alone = start(commands, next, alone_log(next), flags);
    failures += finish(alone, failed);
  }
  const long long lead_end = ticks();
  std::vector<Child> running;
  const std::size_t last = commands.size() - trail;
  while (!running.empty() || next < last) {
    while (next < last && running.size() < at_once) {
      running.push_back(start(commands, next, "build\\obj\\" + std::to_string(next - lead) + ".log", flags));
      ++next;
    }
    std::vector<HANDLE> handles;
    for (const Child& child : running) handles.push_back(child.process);
    const DWORD index =
        WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE) - WAIT_OBJECT_0;
    const std::size_t ended = index < handles.size() ? index : 0;
    failures += finish(running[ended], failed);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
  }
  const long long parallel_end = ticks();
  for (; next < commands.size(); ++next) {
    Child alone = start(commands, next, alone_log(next), flags);
    failures += finish(alone, failed);
  }
  const long long end = ticks();
  if (failed) std::fclose(failed);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const auto seconds_of = [&](long long from, long long to) {
    return static_cast<double>(to - from) / static_cast<double>(frequency.QuadPart);
  };
  if (FILE* seconds = std::fopen("bench-spawner-seconds.txt", "w")) {
    std::fprintf(seconds, "%.6f %.6f %.6f\n", seconds_of(begin, lead_end), seconds_of(lead_end, parallel_end),
                 seconds_of(parallel_end, end));
    std::fclose(seconds);
  }
  return failures;
}
