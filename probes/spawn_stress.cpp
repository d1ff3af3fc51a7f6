// Process starts in bulk: how often CreateProcessA fails, and with which error,
// when one thread keeps AT_ONCE quick children running and waits for any of them
// with one call, as the compile step does.
//
//   spawn_stress COUNT AT_ONCE CHILD WINDOW HANDLES
//     CHILD    console: this program (a console program); gui: spawn_stress_gui.exe
//     WINDOW   nowindow: CREATE_NO_WINDOW (a console child gets a hidden console
//              host); detached: DETACHED_PROCESS (no console at all)
//     HANDLES  inherit: both output streams in an inheritable file of the child's
//              own, handles inherited, as the launcher starts its tools; none:
//              nothing inherited, no standard handles given
//
// Started as "spawn_stress child", it writes one line and ends. Prints the
// number of starts, of failures by GetLastError value, and the time taken.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

static std::string own_folder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string full = path;
  return full.substr(0, full.rfind('\\'));
}

static int child() {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "spawned\n", 8, &done, nullptr);
  return 0;
}

struct Settings {
  long count = 0;
  int at_once = 0;
  std::string program;
  DWORD flags = 0;
  bool inherit = false;
};

struct Running {
  HANDLE process = nullptr;
  std::string log_path;
};

// Starts one child; on failure returns a record without a process and stores the error.
static Running start_child(const Settings& settings, const std::string& log_path, DWORD& error) {
  Running child;
  child.log_path = log_path;
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  HANDLE log = INVALID_HANDLE_VALUE;
  if (settings.inherit) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    log = CreateFileA(log_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = startup.hStdError = log;
  }
  std::string command = "\"" + settings.program + "\" child";
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  PROCESS_INFORMATION info = {};
  const BOOL started = CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, settings.inherit, settings.flags,
                                      nullptr, nullptr, &startup, &info);
  error = started ? 0 : GetLastError();
  if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
  if (started) {
    CloseHandle(info.hThread);
    child.process = info.hProcess;
  }
  return child;
}

static bool read_settings(int argc, char** argv, Settings& settings) {
  if (argc != 6) return false;
  settings.count = std::atol(argv[1]);
  settings.at_once = std::atoi(argv[2]);
  const std::string child_kind = argv[3], window = argv[4], handles = argv[5];
  if (child_kind == "console") settings.program = own_folder() + "\\spawn_stress.exe";
  else if (child_kind == "gui") settings.program = own_folder() + "\\spawn_stress_gui.exe";
  else return false;
  if (window == "nowindow") settings.flags = CREATE_NO_WINDOW;
  else if (window == "detached") settings.flags = DETACHED_PROCESS;
  else return false;
  if (handles == "inherit") settings.inherit = true;
  else if (handles != "none") return false;
  return settings.count > 0 && settings.at_once >= 1 && settings.at_once <= MAXIMUM_WAIT_OBJECTS;
}

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "child") == 0) return child();
  Settings settings;
  if (!read_settings(argc, argv, settings)) {
    fprintf(stderr, "usage: spawn_stress COUNT AT_ONCE console|gui nowindow|detached inherit|none\n");
    return 2;
  }
  const std::string logs = own_folder() + "\\..\\harness-work\\spawn-" + std::to_string(GetCurrentProcessId());
  make_dirs(logs);

  std::map<DWORD, long> failures;
  std::vector<Running> running;
  const DWORD start_tick = GetTickCount();
  long next = 0;
  while (next < settings.count || !running.empty()) {
    while (next < settings.count && static_cast<int>(running.size()) < settings.at_once) {
      DWORD error = 0;
      Running child = start_child(settings, logs + "\\" + std::to_string(next) + ".log", error);
      ++next;
      if (child.process) {
        running.push_back(child);
      } else {
        ++failures[error];
        DeleteFileA(child.log_path.c_str());
      }
    }
    if (running.empty()) continue;
    std::vector<HANDLE> handles;
    for (const Running& child : running) handles.push_back(child.process);
    const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
    const std::size_t index = woke < WAIT_OBJECT_0 + handles.size() ? woke - WAIT_OBJECT_0 : 0;
    CloseHandle(running[index].process);
    // A console host may still hold the file for a moment; what is left goes at the end.
    DeleteFileA(running[index].log_path.c_str());
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
  }
  const DWORD took = GetTickCount() - start_tick;

  long failed = 0;
  std::string by_error;
  for (const auto& [error, times] : failures) {
    failed += times;
    by_error += " " + std::to_string(times) + "x" + std::to_string(error);
  }
  printf("starts %ld failed %ld%s%s in %.1f s\n", settings.count, failed, failed ? " errors" : "", by_error.c_str(),
         took / 1000.0);
  Sleep(200);
  remove_tree(logs);
  return 0;
}
