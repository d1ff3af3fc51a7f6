// Does to a launcher's console what a player does: closes its window, presses
// Ctrl+C or Ctrl+Break in it, or reads it while the launcher runs.
// Usage: console_action.exe PID close|ctrl-c|ctrl-break|key-ctrl-c
//        console_action.exe PID screen OUTFILE   (the screen's text into OUTFILE)
// Exit code 0 once done; 2 for bad arguments, 3 when the console could not be
// reached, 4 when the action itself failed.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/harness/console_screen.h"
#include "tests/harness/harness_text.h"

// The events go to every process of the console, this one too: it lives on.
static BOOL WINAPI ignore_event(DWORD) { return TRUE; }

static bool press_ctrl_c(HANDLE input) {
  INPUT_RECORD keys[2] = {};
  for (int i = 0; i < 2; ++i) {
    keys[i].EventType = KEY_EVENT;
    keys[i].Event.KeyEvent.bKeyDown = i == 0;
    keys[i].Event.KeyEvent.wRepeatCount = 1;
    keys[i].Event.KeyEvent.wVirtualKeyCode = 'C';
    keys[i].Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA('C', MAPVK_VK_TO_VSC));
    keys[i].Event.KeyEvent.uChar.UnicodeChar = 3;
    keys[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  }
  DWORD written = 0;
  return WriteConsoleInputW(input, keys, 2, &written) && written == 2;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string action = argv[2];
  if ((action == "screen") != (argc == 4)) return 2;
  FreeConsole();
  if (!AttachConsole(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)))) return 3;
  SetConsoleCtrlHandler(ignore_event, TRUE);
  bool done = false;
  if (action == "close") {
    HWND window = GetConsoleWindow();
    if (!window) return 3;
    done = PostMessageA(window, WM_CLOSE, 0, 0) != 0;
  } else if (action == "ctrl-c") {
    done = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
  } else if (action == "ctrl-break") {
    done = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0) != 0;
  } else if (action == "key-ctrl-c") {
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 3;
    done = press_ctrl_c(input);
    CloseHandle(input);
  } else if (action == "screen") {
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (output == INVALID_HANDLE_VALUE) return 3;
    done = harness_write_file(argv[3], console_screen_text(output));
    CloseHandle(output);
  } else {
    return 2;
  }
  // The event reaches this process too, on a thread of its own: let it pass
  // before leaving the console.
  if (action != "screen") Sleep(200);
  FreeConsole();
  return done ? 0 : 4;
}
