// Watches a launcher process as a player would: reads the console it shows
// (title and screen) while it runs, reads the text of its message box and
// presses OK. Writes what it saw to a file when the launcher has ended.
// Usage: watcher.exe PID OUTFILE [BOX_MS]; signals the event "vorn-watcher-PID"
// once it holds the process, so the starter can let the launcher run. With
// BOX_MS it reads the box at once but presses OK only BOX_MS after it appeared.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process_box.h"
#include "tests/bench/bench_text.h"

struct Seen {
  bool console = false;
  std::string title;
  std::string screen;
  bool box = false;
  std::string box_title;
  std::string box_text;
  std::string box_buttons;  // the texts of the box's buttons, in window order, each followed by '|'
  bool box_icon = false;    // whether the box shows an icon
  unsigned long long console_window = 0;
};

static std::string utf8_of(const wchar_t* text, int length) {
  if (length <= 0) return "";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The screen as lines: a row filled to the last column goes on in the next row.
static std::string screen_text(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return "";
  const int width = info.dwSize.X;
  std::string text;
  std::vector<wchar_t> row(width);
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD got = 0;
    ReadConsoleOutputCharacterW(out, row.data(), width, COORD{0, y}, &got);
    int used = static_cast<int>(got);
    while (used > 0 && row[used - 1] == L' ') --used;
    text += utf8_of(row.data(), used);
    if (used < width) text += '\n';
  }
  while (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
  return text;
}

static void read_console(DWORD pid, Seen& seen) {
  if (!AttachConsole(pid)) return;
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (out != INVALID_HANDLE_VALUE) {
    seen.console = true;
    seen.console_window = reinterpret_cast<unsigned long long>(GetConsoleWindow());
    char title[1024] = {};
    if (GetConsoleTitleA(title, sizeof title)) seen.title = title;
    const std::string screen = screen_text(out);
    if (!screen.empty()) seen.screen = screen;
    CloseHandle(out);
  }
  FreeConsole();
}

// MessageBox's icon is the static control 0x0440; it holds no icon when the style names none.
static BOOL CALLBACK read_box_control(HWND control, LPARAM param) {
  Seen* seen = reinterpret_cast<Seen*>(param);
  char cls[64] = {};
  GetClassNameA(control, cls, sizeof cls);
  if (std::string(cls) == "Button") {
    char text[256] = {};
    GetWindowTextA(control, text, sizeof text);
    seen->box_buttons += std::string(text) + "|";
  }
  DWORD_PTR icon = 0;
  // Answered by the launcher's thread, inside its box; a hung one is not waited for.
  if (GetDlgCtrlID(control) == 0x0440 &&
      SendMessageTimeoutA(control, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, 5000, &icon) && icon != 0) {
    seen->box_icon = true;
  }
  return TRUE;
}

static void put(FILE* file, const char* key, const std::string& value) {
  fprintf(file, "%s %zu\n", key, value.size());
  fwrite(value.data(), 1, value.size(), file);
  fputc('\n', file);
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const DWORD box_ms = argc == 4 ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0;
  FreeConsole();
  const DWORD pid = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, ("vorn-watcher-" + std::string(argv[1])).c_str());
  if (ready) SetEvent(ready);
  if (!process) return 3;

  Seen seen;
  int tick = 0;
  DWORD box_seen_at = 0;
  while (WaitForSingleObject(process, 25) == WAIT_TIMEOUT) {
    const HWND box = visible_box_of(pid);
    if (box) {
      if (!seen.box) {
        char text[8192] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        char title[256] = {};
        GetWindowTextA(box, title, sizeof title);
        seen.box = true;
        seen.box_text = text;
        seen.box_title = title;
        EnumChildWindows(box, read_box_control, reinterpret_cast<LPARAM>(&seen));
        read_console(pid, seen);  // the error is on screen behind the box
        box_seen_at = GetTickCount();
      }
      if (GetTickCount() - box_seen_at >= box_ms) PostMessageA(box, WM_COMMAND, IDOK, 0);
    } else if (++tick % 4 == 0) {
      read_console(pid, seen);
    }
  }

  FILE* file = fopen(argv[2], "wb");
  if (!file) return 4;
  fprintf(file, "console %d\n", seen.console ? 1 : 0);
  put(file, "title", seen.title);
  put(file, "screen", seen.screen);
  fprintf(file, "box %d\n", seen.box ? 1 : 0);
  put(file, "box_title", seen.box_title);
  put(file, "box_text", seen.box_text);
  put(file, "box_buttons", seen.box_buttons);
  fprintf(file, "box_icon %d\n", seen.box_icon ? 1 : 0);
  fprintf(file, "console_window %llu\n", seen.console_window);
  fclose(file);
  return 0;
}
