#include "tests/harness/power_loss.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "platform/files.h"

namespace {

struct ProcessEntry {
  DWORD pid;
  std::string image;  // the executable's file name, lower case
};

std::multimap<DWORD, ProcessEntry> children_by_parent() {
  std::multimap<DWORD, ProcessEntry> children;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return children;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    std::string image = entry.szExeFile;
    for (char& c : image) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    children.insert({entry.th32ParentProcessID, {entry.th32ProcessID, image}});
  }
  CloseHandle(snapshot);
  return children;
}

// Wine's console hosts and its desktop: a console host goes when its last
// client has gone, and ending one by force ended the test program that had
// started the launcher too; the desktop process is needed by every later window.
bool is_wines_own(const std::string& image) { return image == "conhost.exe" || image == "explorer.exe"; }

// When a process was created, in FILETIME's units; 0 when that cannot be read.
unsigned long long creation_time(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Opens every descendant of root that is not in opened_pids yet. A snapshot
// names each process's parent by pid alone, and Wine gives an ended process's
// pid to a new one: a process created before the one that now has its parent's
// pid is another's, such as the game of a test running beside this one.
void open_descendants(DWORD root, std::set<DWORD>& opened_pids, std::vector<HANDLE>& opened) {
  const std::multimap<DWORD, ProcessEntry> children = children_by_parent();
  unsigned long long root_created = 0;
  if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, root)) {
    root_created = creation_time(process);
    CloseHandle(process);
  }
  std::set<DWORD> walked = {root};
  std::vector<std::pair<DWORD, unsigned long long>> pending = {{root, root_created}};  // pid, created
  while (!pending.empty()) {
    const auto [parent, parent_created] = pending.back();
    pending.pop_back();
    const auto [first, last] = children.equal_range(parent);
    for (auto child = first; child != last; ++child) {
      const ProcessEntry& entry = child->second;
      if (is_wines_own(entry.image) || walked.count(entry.pid)) continue;
      HANDLE process =
          OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.pid);
      // One that has ended may still have descendants; they are judged by its parent's time.
      const unsigned long long created = process ? creation_time(process) : parent_created;
      if (created < parent_created) {
        CloseHandle(process);
        continue;
      }
      walked.insert(entry.pid);
      pending.push_back({entry.pid, created});
      if (!process) continue;
      if (opened_pids.insert(entry.pid).second) {
        opened.push_back(process);
      } else {
        CloseHandle(process);
      }
    }
  }
}

// Whether a host process's command line is that of Wine's loader running a
// Windows program: the loader's path and the Windows command line, which Wine
// rewrites to the Windows command line alone ("C:\windows\system32\conhost.exe
// ...") once the program runs. A host program's begins with a Unix path or name.
bool runs_a_windows_program(const std::string& command) {
  const bool by_the_loader =
      command.rfind("/usr/lib/wine/wine", 0) == 0 && command.rfind("/usr/lib/wine/wineserver", 0) != 0;
  const bool rewritten = command.size() > 3 && std::isalpha(static_cast<unsigned char>(command[0])) &&
                         command[1] == ':' && command[2] == '\\';
  return by_the_loader || rewritten;
}

// The host's processes: pid and command line.
std::vector<std::pair<std::string, std::string>> host_processes() {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& name : folder_names("Z:\\proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string command = read_file_text("Z:\\proc\\" + name + "\\cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    found.emplace_back(name, command);
  }
  return found;
}

// The host's processes whose command line names one of paths.
std::vector<std::pair<std::string, std::string>> host_processes_naming(const std::vector<std::string>& paths) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& process : host_processes()) {
    for (const std::string& path : paths) {
      if (process.second.find(path) != std::string::npos) {
        found.push_back(process);
        break;
      }
    }
  }
  return found;
}

std::vector<std::string> command_lines_naming(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const auto& process : host_processes_naming(paths)) found.push_back(process.second);
  return found;
}

// What find gives once it gives nothing, or when wait_ms have passed first.
std::vector<std::string> until_none(const std::function<std::vector<std::string>()>& find, unsigned wait_ms) {
  std::vector<std::string> found = find();
  for (unsigned waited = 0; !found.empty() && waited < wait_ms; waited += 50) {
    Sleep(50);
    found = find();
  }
  return found;
}

std::vector<std::string> programs_below(const std::string& base) {
  std::vector<std::string> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    if (!process) continue;
    char image[4 * MAX_PATH] = {};
    DWORD length = sizeof image;
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && QueryFullProcessImageNameA(process, 0, image, &length) &&
        _strnicmp(image, (base + "\\").c_str(), base.size() + 1) == 0) {
      found.push_back(std::to_string(entry.th32ProcessID) + " " + image);
    }
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return found;
}

}  // namespace

std::vector<std::string> processes_running_below(const std::string& base, unsigned wait_ms) {
  return until_none([&] { return programs_below(base); }, wait_ms);
}

// Stops every thread of a process at once (ntdll's NtSuspendProcess, which Wine
// has too): from here on it does nothing, as after a power loss.
static void freeze(HANDLE process) {
  using SuspendProcess = LONG(NTAPI*)(HANDLE);
  static const auto suspend = reinterpret_cast<SuspendProcess>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSuspendProcess")));
  if (suspend) suspend(process);
}

void end_launcher_and_descendants(const LauncherStart& start) {
  if (!start.process) return;
  // Before the walk of its descendants, which under load takes long enough for
  // the launcher to go on past the moment it was to be cut at.
  freeze(start.process);
  std::set<DWORD> opened_pids;
  std::vector<HANDLE> opened;
  open_descendants(start.pid, opened_pids, opened);
  TerminateProcess(start.process, 1);
  for (HANDLE process : opened) TerminateProcess(process, 1);
  // A process started between the snapshot and the terminations.
  const std::size_t first_pass = opened.size();
  open_descendants(start.pid, opened_pids, opened);
  for (std::size_t i = first_pass; i < opened.size(); ++i) TerminateProcess(opened[i], 1);
  WaitForSingleObject(start.process, 10000);
  for (HANDLE process : opened) {
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

// The command lines of processes_working_in that keep says to count.
static std::vector<std::string> working_in(const std::string& base, unsigned wait_ms,
                                           bool (*keep)(const std::string& command_line)) {
  // Inside base: followed by a separator, so that the harness's own files beside
  // it (base.watch-PID) do not count.
  std::string host = base.substr(base.find(':') + 1) + "/";
  std::replace(host.begin(), host.end(), '\\', '/');
  const std::vector<std::string> paths = {base + "\\", host};
  return until_none(
      [&] {
        std::vector<std::string> found;
        for (const std::string& command : command_lines_naming(paths)) {
          if (keep(command)) found.push_back(command);
        }
        return found;
      },
      wait_ms);
}

std::vector<std::string> processes_working_in(const std::string& base, unsigned wait_ms) {
  return working_in(base, wait_ms, [](const std::string&) { return true; });
}

std::vector<std::string> host_programs_working_in(const std::string& base, unsigned wait_ms) {
  return working_in(base, wait_ms, [](const std::string& command) { return !runs_a_windows_program(command); });
}

// A folder's identity, its volume and file index, as the file system gives it
// for every path to the folder (false when it cannot be opened).
static bool folder_identity(const std::string& path, BY_HANDLE_FILE_INFORMATION& identity) {
  HANDLE folder = hold_folder(path);
  if (folder == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(folder, &identity) != 0;
  CloseHandle(folder);
  return known;
}

// Whether the host process pid works in the folder whose identity is base.
static bool works_in(const std::string& pid, const BY_HANDLE_FILE_INFORMATION& base) {
  BY_HANDLE_FILE_INFORMATION cwd;
  return folder_identity("Z:\\proc\\" + pid + "\\cwd", cwd) && cwd.dwVolumeSerialNumber == base.dwVolumeSerialNumber &&
         cwd.nFileIndexHigh == base.nFileIndexHigh && cwd.nFileIndexLow == base.nFileIndexLow;
}

void end_wine_leftovers_in(const std::string& base) {
  BY_HANDLE_FILE_INFORMATION base_identity;
  const bool base_known = folder_identity(base, base_identity);
  std::vector<std::string> leftovers;
  for (const auto& [pid, command] : host_processes()) {
    if (!runs_a_windows_program(command)) continue;
    // A tool names base in its command line; the console host made for it
    // names no path, but works in the launcher's folder.
    if (command.find(base + "\\") != std::string::npos || (base_known && works_in(pid, base_identity))) {
      leftovers.push_back(pid);
      // In the test's output: what the next start would otherwise have met.
      fprintf(stderr, "ending what Wine left in the install folder: %s %s\n", pid.c_str(), command.c_str());
    }
  }
  const unsigned long long deadline = GetTickCount64() + 5000;
  for (const std::string& pid : leftovers) {
    // A host program started by a Windows one runs detached under Wine: its
    // end shows only as the process's folder in /proc going away.
    std::string command = "/bin/sh -c \"kill -KILL " + pid + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION killer = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &killer)) {
      continue;
    }
    if (killer.hThread) CloseHandle(killer.hThread);
    if (killer.hProcess) CloseHandle(killer.hProcess);
    while (path_exists("Z:\\proc\\" + pid) && GetTickCount64() < deadline) Sleep(10);
  }
}

// Whether something holds path open: it cannot be opened without sharing.
static bool is_held(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

std::vector<std::string> build_left_after_a_cut(const std::string& base) {
  std::vector<std::string> names = folder_names(base + "\\build");
  const std::string obj = base + "\\build\\obj";
  const std::vector<std::string> left = folder_names(obj);
  const std::string log = read_file_text(base + "\\build\\build_log.txt");
  const bool only_held_logs = !left.empty() && std::all_of(left.begin(), left.end(), [&](const std::string& name) {
    const std::string path = obj + "\\" + name;
    return log.find("log file in use: " + path + ",") != std::string::npos && is_held(path);
  });
  if (only_held_logs) names.erase(std::remove(names.begin(), names.end(), "obj"), names.end());
  return names;
}
