// How long a finished console child's output file stays held: the child is
// started as the launcher starts its tools (CREATE_NO_WINDOW, both output
// streams in an inheritable file of its own), and once its process has ended
// the file is created again with CREATE_ALWAYS and FILE_SHARE_READ, as the
// launcher's next log would be, every millisecond until that succeeds.
//
//   hold_times RUNS
//
// Started as "hold_times child", it writes one line and ends. Prints the
// minimum, median, 99th percentile and maximum in milliseconds, and how many
// runs were still held after 5 s.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"

static std::string own_path() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

static double now_ms() {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return counter.QuadPart * 1000.0 / frequency.QuadPart;
}

static HANDLE create_log(const std::string& path, BOOL inheritable) {
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, inheritable};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &attributes, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Milliseconds from the child's end until its log can be created anew; -1 past 5 s
// or when the child could not be started.
static double one_hold(const std::string& log_path) {
  HANDLE log = create_log(log_path, TRUE);
  if (log == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = startup.hStdError = log;
  std::string command = "\"" + own_path() + "\" child";
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  PROCESS_INFORMATION info = {};
  const BOOL started = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &info);
  CloseHandle(log);
  if (!started) return -1;
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  const double ended = now_ms();
  for (;;) {
    HANDLE again = create_log(log_path, FALSE);
    const double waited = now_ms() - ended;
    if (again != INVALID_HANDLE_VALUE) {
      CloseHandle(again);
      return waited;
    }
    if (waited > 5000) return -1;
    Sleep(1);
  }
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "child") == 0) {
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &done, nullptr);
    return 0;
  }
  const int runs = argc == 2 ? std::atoi(argv[1]) : 0;
  if (runs < 1) {
    fprintf(stderr, "usage: hold_times RUNS\n");
    return 2;
  }
  const std::string folder = own_path().substr(0, own_path().rfind('\\')) + "\\..\\harness-work\\hold-" +
                             std::to_string(GetCurrentProcessId());
  make_dirs(folder);
  std::vector<double> holds;
  int unfinished = 0;
  for (int run = 0; run < runs; ++run) {
    const double hold = one_hold(folder + "\\tool.log");
    if (hold < 0) ++unfinished; else holds.push_back(hold);
  }
  Sleep(200);
  remove_tree(folder);
  std::sort(holds.begin(), holds.end());
  if (holds.empty()) {
    printf("runs %d, none measured (%d held past 5 s or not started)\n", runs, unfinished);
    return 1;
  }
  const auto at = [&](double share) { return holds[static_cast<std::size_t>(share * (holds.size() - 1))]; };
  printf("runs %d: held min %.1f ms, median %.1f, p99 %.1f, max %.1f; past 5 s or not started: %d\n", runs,
         holds.front(), at(0.5), at(0.99), holds.back(), unfinished);
  return 0;
}
