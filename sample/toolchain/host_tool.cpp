// The sample toolchain's only program that is not the real thing: a Winelib
// program copied as toolchain\python\python.exe and as g++.exe, gcc.exe and
// windres.exe in toolchain\gcc\bin. Started by the launcher under Wine like any Windows
// console tool, it runs the real host program it stands in for (python3 or a
// MinGW-w64 cross tool) with the Windows paths of its arguments turned into
// host paths (a GCC tool's "@file" arguments read first, as the Windows g++
// reads them, since the host tool would read them by other rules) and GCC's
// variables taken from the Windows environment, as a Windows GCC takes them,
// copies that program's output to its own standard output and error, and ends
// with its exit code.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "sample/toolchain/gcc_response_files.h"
#include "sample/toolchain/host_command.h"
#include "sample/toolchain/host_environment.h"
#include "sample/toolchain/response_file_reader.h"

extern "C" char* CDECL wine_get_unix_file_name(LPCWSTR dos);
extern char** environ;

namespace {

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size > 0 ? size - 1 : 0, L'\0');
  if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
  return out;
}

std::string drive_to_host(const std::string& windows_path) {
  char* unix_name = wine_get_unix_file_name(wide(windows_path).c_str());
  if (!unix_name) return windows_path;
  std::string path = unix_name;
  HeapFree(GetProcessHeap(), 0, unix_name);
  return path;
}

bool file_exists(const std::string& windows_path) {
  const DWORD attributes = GetFileAttributesW(wide(windows_path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string own_name() {
  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::string name = utf8(module);
  name = name.substr(name.find_last_of("\\/") + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string windows_variable(const wchar_t* name) {
  std::vector<wchar_t> value(32768, L'\0');
  GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
  return utf8(value.data());
}

// The Windows environment's entries, in UTF-8.
std::vector<std::string> windows_entries() {
  std::vector<std::string> entries;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry && *entry; entry += lstrlenW(entry) + 1) entries.push_back(utf8(entry));
  if (strings) FreeEnvironmentStringsW(strings);
  return entries;
}

void write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &done, nullptr) || done == 0) return;
    data += done;
    size -= done;
  }
}

// Copies what the host program writes on its two pipes to our own two
// handles as it comes, until both are closed.
void copy_output(int out_pipe, int err_pipe) {
  pollfd pipes[2] = {{out_pipe, POLLIN, 0}, {err_pipe, POLLIN, 0}};
  const HANDLE handles[2] = {GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
    if (poll(pipes, 2, -1) < 0 && errno != EINTR) return;
    for (int i = 0; i < 2; ++i) {
      if (pipes[i].fd < 0 || !(pipes[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = read(pipes[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        write_all(handles[i], buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(pipes[i].fd);
        pipes[i].fd = -1;
        --open_pipes;
      }
    }
  }
}

void complain(const std::string& text) {
  const std::string line = text + "\n";
  write_all(GetStdHandle(STD_ERROR_HANDLE), line.data(), line.size());
}

}  // namespace

int main() {
  const std::string name = own_name();
  const std::string program = host_program(name);
  if (program.empty()) {
    complain(name + ": no host program stands behind this name");
    return 127;
  }
  int count = 0;
  wchar_t** wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide_args[i]));
  LocalFree(wide_args);
  if (reads_response_files(name)) {
    const ResponseFileExpansion expansion = expand_response_files(args, read_response_file);
    if (!expansion.error.empty()) {
      complain(name + ": error: " + expansion.error);
      return 1;
    }
    args = expansion.args;
  }

  std::vector<std::string> host = host_arguments(args, windows_variable(L"PATH"), drive_to_host, file_exists);
  const std::vector<std::string> windows = windows_entries();
  if (name == "g++.exe" || name == "gcc.exe") {
    const std::vector<std::string> folders = library_path_options(windows, drive_to_host);
    host.insert(host.end(), folders.begin(), folders.end());
  }
  host.insert(host.begin(), program);
  std::vector<std::string> unix_entries;
  for (char** entry = environ; *entry; ++entry) unix_entries.emplace_back(*entry);
  std::vector<std::string> host_entries = host_environment(unix_entries, windows, drive_to_host);
  std::vector<char*> envp;
  for (std::string& entry : host_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (std::string& arg : host) argv.push_back(arg.data());
  argv.push_back(nullptr);

  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::string host_cwd = drive_to_host(utf8(cwd));

  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    complain(name + ": no pipe: " + std::strerror(errno));
    return 127;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, host_cwd.c_str());
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned != 0) {
    complain(name + ": cannot run " + program + ": " + std::strerror(spawned));
    return 127;
  }
  copy_output(out_pipe[0], err_pipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
