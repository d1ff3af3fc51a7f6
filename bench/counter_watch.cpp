// Watches the counter line of a first launch as a player reads it: starts the
// launcher given first (as Explorer does: no console to share, standard
// handles on NUL), attaches to its console as soon as there is one, and reads
// it every 250 ms until the launcher ends; each new text of the counter line
// goes to the file given second as "MS<TAB>TEXT", MS counted from the start.
// Exit code: the launcher's, or 2 for bad arguments and 3 when it did not start.
#include <windows.h>

#include <cstdio>
#include <string>

#include "bench/bench_runs.h"
#include "tests/harness/console_screen.h"

// The last line of the screen that holds the counter, without its blanks at the end.
static std::string counter_line(const std::string& screen) {
  const std::size_t at = screen.rfind("] compiled");
  if (at == std::string::npos) return "";
  const std::size_t begin = screen.rfind('\n', at);
  const std::size_t end = screen.find('\n', at);
  return screen.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - begin - 1);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  FreeConsole();
  const std::string folder = std::string(argv[1]).substr(0, std::string(argv[1]).rfind('\\'));
  PROCESS_INFORMATION launcher = {};
  const ULONGLONG started = GetTickCount64();
  if (!start_detached("\"" + std::string(argv[1]) + "\"", folder, launcher)) return 3;
  CloseHandle(launcher.hThread);
  FILE* out = fopen(argv[2], "wb");
  if (!out) return 2;
  bool attached = false;
  std::string last;
  while (WaitForSingleObject(launcher.hProcess, attached ? 250 : 20) == WAIT_TIMEOUT) {
    if (!attached) {
      attached = AttachConsole(launcher.dwProcessId) != 0;
      continue;
    }
    HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) continue;
    const std::string line = counter_line(console_screen_text(screen));
    CloseHandle(screen);
    if (line.empty() || line == last) continue;
    last = line;
    fprintf(out, "%llu\t%s\n", static_cast<unsigned long long>(GetTickCount64() - started), line.c_str());
    fflush(out);
  }
  fclose(out);
  DWORD code = 1;
  GetExitCodeProcess(launcher.hProcess, &code);
  return static_cast<int>(code);
}
