// Stand-in for the linked game vorn.exe: a GUI program that records how it was
// started (its environment too) in game-started.txt next to itself, adds its command line to
// game-starts.txt there (one line a start), then ends. Given "live-ms=N" in its
// command line it plays for N ms first and then writes game-ended.txt there.
// With the variable VORN_HARNESS_GAME_RECORDS set, it writes these files into
// the folder it names instead: for a game in a folder that may not be written.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/harness/harness_text.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string folder;
  if (!harness_read_variable(L"VORN_HARNESS_GAME_RECORDS", folder)) {
    folder = harness_module_path();
    folder = folder.substr(0, folder.rfind('\\'));
  }
  const std::string cwd = harness_current_folder();
  std::string path_value;
  const bool path_set = harness_read_path(path_value);

  BOOL in_job = FALSE;
  IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);

  const std::string record = std::string("cmdline=") + GetCommandLineA() + "\ncwd=" + cwd +
                             "\npath_set=" + (path_set ? "1" : "0") + "\nPATH=" + path_value +
                             "\nenvironment=" + harness_environment_text() + "\nin_job=" + (in_job ? "1" : "0") +
                             "\nconsole=" + (GetConsoleWindow() ? "1" : "0") + "\n";
  HANDLE starts = CreateFileA((folder + "\\game-starts.txt").c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const std::string line = std::string(GetCommandLineA()) + "\n";
  DWORD written = 0;
  WriteFile(starts, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(starts);
  // Written whole under another name first, so a reader never sees half of it.
  const std::string partial = folder + "\\game-started.partial";
  harness_write_file(partial, record);
  MoveFileExA(partial.c_str(), (folder + "\\game-started.txt").c_str(), MOVEFILE_REPLACE_EXISTING);
  if (const char* live = std::strstr(GetCommandLineA(), "live-ms=")) {
    Sleep(std::strtoul(live + 8, nullptr, 10));
    harness_write_file(folder + "\\game-ended.txt", "ended\n");
  }
  return 0;
}
