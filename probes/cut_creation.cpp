// A starter ended while it creates its children: how often a child's inherited
// output file stays held afterwards, with no process left that Windows or the
// host shows (docs/wine.md).
//
//   cut_creation TRIALS FOLDER
//
// Each trial starts this program as a starter in FOLDER\<trial>-<pid>. The
// starter joins a job that ends its processes when it closes, as the launcher
// does, and creates 40 children one after another, each with CREATE_NO_WINDOW
// and its output in an inheritable file of its own (N.log). The trial ends the
// starter at a random moment of that, then looks which logs are still held,
// 1 s and 11 s later. Prints each trial that left one and the count at the end.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kChildren = 40;

std::string own_path() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

std::string log_path(const std::string& folder, int n) { return folder + "\\" + std::to_string(n) + ".log"; }

int starter(const std::string& folder) {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  AssignProcessToJobObject(job, GetCurrentProcess());
  std::string command = "\"" + own_path() + "\" child";
  for (int n = 0; n < kChildren; ++n) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE log = CreateFileA(log_path(folder, n).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = log;
    startup.hStdError = log;
    PROCESS_INFORMATION child = {};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                       &startup, &child)) {
      CloseHandle(child.hThread);
      CloseHandle(child.hProcess);
    }
    CloseHandle(log);
  }
  Sleep(100000);
  return 0;
}

// The numbers of the logs that something still holds, " 5 17".
std::string held_logs(const std::string& folder) {
  std::string held;
  for (int n = 0; n < kChildren; ++n) {
    HANDLE log = CreateFileA(log_path(folder, n).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
      CloseHandle(log);
    } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
      held += " " + std::to_string(n);
    }
  }
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "child") == 0) {
    Sleep(100000);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "starter") == 0) return starter(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: cut_creation TRIALS FOLDER\n");
    return 2;
  }
  const int trials = std::atoi(argv[1]);
  std::srand(GetCurrentProcessId());
  int left = 0;
  for (int trial = 0; trial < trials; ++trial) {
    const std::string folder = std::string(argv[2]) + "\\" + std::to_string(trial) + "-" +
                               std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string command = "\"" + own_path() + "\" starter \"" + folder + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
      continue;
    }
    Sleep(200 + std::rand() % 1500);
    TerminateProcess(started.hProcess, 1);
    WaitForSingleObject(started.hProcess, 10000);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    Sleep(1000);
    const std::string after_1s = held_logs(folder);
    if (after_1s.empty()) continue;
    ++left;
    Sleep(10000);
    std::printf("trial %d: held 1 s after the end:%s; 11 s after:%s\n", trial, after_1s.c_str(),
                held_logs(folder).c_str());
    std::fflush(stdout);
  }
  std::printf("%d of %d trials left a child's log held\n", left, trials);
  return 0;
}
