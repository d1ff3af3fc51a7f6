#include "bench/bench_runs.h"

#include <algorithm>

#include "platform/process_start.h"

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
