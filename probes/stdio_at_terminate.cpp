// What becomes of a stdio stream's buffer when its process is ended with
// TerminateProcess: a child opens a file with fopen, writes to it with fwrite
// and never flushes, then is ended in one of four ways. The parent prints the
// file's size while the child still runs and after it has ended.
//
//   stdio_at_terminate FOLDER
//
// Ends: "outside" (the parent calls TerminateProcess on the child), "self"
// (TerminateProcess(GetCurrentProcess())), "exit" (ExitProcess, for comparison:
// it runs the C runtime's clean-up) and "return" (main returns).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string own_path() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

static long long size_of(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// child MODE PATH BYTES END EVENT
static int child(char** argv) {
  const char* mode = argv[2];
  const std::string path = argv[3];
  const std::size_t bytes = std::strtoul(argv[4], nullptr, 10);
  const std::string end = argv[5];
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[6]);
  FILE* file = fopen(path.c_str(), mode);
  if (!file) return 2;
  const std::string text(bytes, 'x');
  fwrite(text.data(), 1, text.size(), file);
  SetEvent(ready);
  if (end == "self") TerminateProcess(GetCurrentProcess(), 7);
  if (end == "exit") ExitProcess(7);
  if (end == "return") return 7;
  Sleep(INFINITE);
  return 0;
}

static void one_case(const std::string& folder, const char* mode, std::size_t bytes, const char* end) {
  const std::string path = folder + "\\" + end + "-" + std::to_string(bytes) + "-" + mode + ".txt";
  DeleteFileA(path.c_str());
  const std::string event = "stdio-at-terminate-" + std::to_string(GetCurrentProcessId());
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
  std::string command = "\"" + own_path() + "\" child " + mode + " \"" + path + "\" " + std::to_string(bytes) +
                        " " + end + " " + event;
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    printf("%-7s %-4s %6zu bytes: cannot start (%lu)\n", end, mode, bytes, GetLastError());
    return;
  }
  HANDLE both[2] = {ready, info.hProcess};
  WaitForMultipleObjects(2, both, FALSE, 10000);
  // A moment for the child to end itself, or to stand still in its Sleep.
  Sleep(200);
  const long long before = size_of(path);
  if (std::strcmp(end, "outside") == 0) TerminateProcess(info.hProcess, 9);
  WaitForSingleObject(info.hProcess, 10000);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  Sleep(200);
  printf("%-7s mode %-4s %6zu bytes written: %6lld in the file while it ran, %6lld after its end (exit code %lu)\n",
         end, mode, bytes, before, size_of(path), code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  CloseHandle(ready);
}

int main(int argc, char** argv) {
  if (argc >= 7 && std::strcmp(argv[1], "child") == 0) return child(argv);
  if (argc != 2) {
    fprintf(stderr, "usage: stdio_at_terminate FOLDER\n");
    return 2;
  }
  CreateDirectoryA(argv[1], nullptr);
  for (const char* end : {"outside", "self", "exit", "return"}) {
    for (const char* mode : {"ab", "abN", "wb"}) {
      for (const std::size_t bytes : {100u, 10000u}) one_case(argv[1], mode, bytes, end);
    }
  }
  return 0;
}
