// Consoles in bulk: how often AllocConsole fails, and with which error, in a
// GUI program with no console, as the launcher is when a player starts it.
//
//   console_churn COUNT OUTFILE
//
// Opens and closes a console COUNT times (AllocConsole, stdout reopened on
// "CONOUT$", the title set, FreeConsole) and writes to OUTFILE, every 500 tries
// and at the end, the number of tries, the failures by GetLastError value, how
// often the reopen of stdout failed after a console was had, the time taken,
// and for the first failure of each error what the process then had:
// GetConsoleWindow, an open of "CONOUT$", SetConsoleTitleA. A GUI program has
// no console to print to, hence the file.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

// What a process that was refused a console still has.
static std::string after_refusal() {
  std::string seen = "GetConsoleWindow " + std::to_string(reinterpret_cast<unsigned long long>(GetConsoleWindow()));
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    seen += ", CONOUT$ refused with " + std::to_string(GetLastError());
  } else {
    seen += ", CONOUT$ opened";
    CloseHandle(out);
  }
  const BOOL titled = SetConsoleTitleA("console_churn");
  seen += titled ? ", SetConsoleTitleA succeeded" : ", SetConsoleTitleA refused with " + std::to_string(GetLastError());
  FILE* reopened = freopen("CONOUT$", "w", stdout);
  seen += reopened ? ", freopen(CONOUT$) succeeded" : ", freopen(CONOUT$) failed";
  return seen;
}

struct Counts {
  long tries = 0;
  std::map<DWORD, long> failures;
  std::map<DWORD, std::string> first_seen;
  long reopen_failed = 0, window_missing = 0;
};

// The report so far, written anew: a run stopped early still leaves its counts.
static bool write_report(const char* path, const Counts& counts, DWORD took) {
  FILE* report = fopen(path, "w");
  if (!report) return false;
  long failed = 0;
  std::string by_error;
  for (const auto& [error, times] : counts.failures) {
    failed += times;
    by_error += " " + std::to_string(times) + "x" + std::to_string(error);
  }
  fprintf(report, "consoles %ld failed %ld%s%s, reopen failed %ld, no window %ld, in %.1f s (%.1f ms each)\n",
          counts.tries, failed, failed ? " errors" : "", by_error.c_str(), counts.reopen_failed, counts.window_missing,
          took / 1000.0, static_cast<double>(took) / static_cast<double>(counts.tries ? counts.tries : 1));
  for (const auto& [error, seen] : counts.first_seen) fprintf(report, "  after error %lu: %s\n", error, seen.c_str());
  return fclose(report) == 0;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc != 3) return 2;
  const long count = std::atol(__argv[1]);
  if (count <= 0) return 2;

  Counts counts;
  const DWORD start_tick = GetTickCount();
  for (; counts.tries < count; ++counts.tries) {
    if (counts.tries > 0 && counts.tries % 500 == 0) write_report(__argv[2], counts, GetTickCount() - start_tick);
    if (!AllocConsole()) {
      const DWORD error = GetLastError();
      if (counts.failures[error]++ == 0) counts.first_seen[error] = after_refusal();
      continue;
    }
    if (!GetConsoleWindow()) ++counts.window_missing;
    if (!freopen("CONOUT$", "w", stdout)) ++counts.reopen_failed;
    SetConsoleTitleA("console_churn");
    fputs("x\n", stdout);
    fflush(stdout);
    FreeConsole();
  }
  return write_report(__argv[2], counts, GetTickCount() - start_tick) ? 0 : 2;
}
