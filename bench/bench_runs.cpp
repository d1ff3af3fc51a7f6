/*
 * Starts programs with no console, times them in performance-counter seconds and samples a running
 * program's CPU time and memory. The central path is run_until_marked: it clears an old mark,
 * starts the program, polls for the mark file, takes the figures while the process is still alive,
 * and then ends it. A run that never reaches its mark comes back with ok false and both figures at
 * -1.
 */
#include "bench/bench_runs.h"

#include <psapi.h>

#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "platform/process_start.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"

static double counter_frequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(frequency.QuadPart);
}

double ticks_to_seconds(long long ticks) { return static_cast<double>(ticks) / counter_frequency(); }

double counter_seconds() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return ticks_to_seconds(now.QuadPart);
}

// Takes its values by copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: 1, 2, 4, 10 gives 3.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

bool start_detached(const std::string& command, const std::string& cwd, PROCESS_INFORMATION& info) {
  // Standard handles on NUL: Wine's C runtime needs them to reopen stdout on a new console.
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  std::string line = command;
  info = {};
  // As the launcher starts its children: Wine's failed starts are tried again.
  const BOOL started = create_process(line.data(), TRUE, DETACHED_PROCESS, nullptr, cwd.c_str(), startup, info);
  // The child inherited its own handle to NUL, so this one is closed whether or not the start
  // succeeded.
  CloseHandle(nul);
  return started != 0;
}

int run_detached(const std::string& command, const std::string& cwd) {
  PROCESS_INFORMATION info;
  if (!start_detached(command, cwd, info)) return -1;
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return static_cast<int>(code);
}

double linux_cpu_seconds(const std::string& image) {
  double seconds = -1;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return seconds;
  do {
    if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
    const std::string proc = std::string("Z:\\proc\\") + entry.cFileName;
    if (read_file_text(proc + "\\cmdline").find(image) == std::string::npos) continue;
    const std::string stat = read_file_text(proc + "\\stat");
    // The command name may itself hold spaces or brackets, so splitting begins after the last ')'
    // and its space. Field n then sits at index n - 3, which puts utime at 11 and stime at 12; 250
    // and 50 ticks make 3 s.
    const std::vector<std::string> fields = harness_split(stat.substr(stat.rfind(')') + 2), ' ');
    // After the command name: state is field 3 of stat, utime 14 and stime 15, in 1/100 s.
    if (fields.size() > 12) seconds = (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / 100;
  } while (seconds < 0 && FindNextFileA(search, &entry));
  FindClose(search);
  return seconds;
}

MarkedRun run_until_marked(const std::string& command, const std::string& cwd, const std::string& image,
                           const std::string& mark, const std::function<bool()>& at_mark) {
  MarkedRun run;
  DeleteFileA((cwd + mark).c_str());
  PROCESS_INFORMATION info;
  if (!start_detached(command, cwd, info)) return run;
  bool ended = false;
  for (int polls = 1; !path_exists(cwd + mark) && !ended; ++polls) {
    // The 5 ms wait is also the polling pause, and the log is read only on each 200th poll, about
    // once a second. A program that exits during the wait counts as ended even if its mark
    // appeared meanwhile.
    ended = WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0 ||
            (polls % 200 == 0 && build_log(cwd).find("\nERROR: ") != std::string::npos);
  }
  if (!ended) {
    // Read before at_mark, which may itself wait, so that CPU time used during that wait is left
    // out.
    run.cpu_seconds = linux_cpu_seconds(image);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(info.hProcess, &memory, sizeof memory)) {
      run.peak_mib = static_cast<double>(memory.PeakWorkingSetSize) / (1 << 20);
    }
    run.ok = at_mark() && run.cpu_seconds >= 0 && run.peak_mib > 0;
  }
  // This ends only the program itself, not the tools it started.
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return run;
}
