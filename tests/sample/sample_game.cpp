#include "tests/sample/sample_game.h"

#include <regex>

#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"

SampleGame wait_for_sample_game(const std::string& base) {
  SampleGame game;
  const std::string text = wait_for_whole_record(base + "\\vorn-report.txt", "process: ", 30000);
  game.started = !text.empty();
  for (const std::string& line : harness_split(text, '\n')) {
    std::smatch field;
    if (std::regex_match(line, field, std::regex("  \\d+: \\[(.*)\\]"))) game.args.push_back(field[1]);
    if (std::regex_match(line, field, std::regex("GetACP: (.*)"))) game.code_page = field[1];
    if (std::regex_match(line, field, std::regex("entered through SDL2main: (.*)"))) game.through_sdl2main = field[1];
    if (std::regex_match(line, field, std::regex("lifted code: (\\d+) functions.*"))) game.lifted = field[1];
    if (std::regex_match(line, field, std::regex("process: (\\d+)"))) game.pid = std::stoul(field[1]);
  }
  return game;
}

static BOOL CALLBACK close_window_of(HWND window, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == static_cast<DWORD>(pid) && IsWindowVisible(window)) PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

int close_sample_game(const SampleGame& game) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, game.pid);
  if (!process) return -1;
  DWORD code = static_cast<DWORD>(-1);
  for (int tries = 0; tries < 100 && WaitForSingleObject(process, 0) == WAIT_TIMEOUT; ++tries) {
    EnumWindows(close_window_of, static_cast<LPARAM>(game.pid));
    WaitForSingleObject(process, 100);
  }
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}
