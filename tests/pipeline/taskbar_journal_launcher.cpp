// A test-only build of the launcher whose taskbar and console calls are
// stand-ins: each call it makes goes as a line into base\progress-calls.txt,
// on a console of the kind base\console-kind.txt names:
//   window    a console window of its own (as conhost's), whose taskbar list opens
//   terminal  a terminal's tab: a hidden console window, a console that takes
//             virtual terminal sequences
//   refusing  a hidden console window, a console that refuses them
// (no file: as "refusing"). Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "platform/files.h"
#include "platform/taskbar_progress.h"
#include "reporting/install_folder.h"

static HWND const kWindow = reinterpret_cast<HWND>(0x1234);
static HANDLE const kOutput = reinterpret_cast<HANDLE>(0x5678);

static std::string kind() { return read_file_text(base_dir + "\\console-kind.txt"); }

static void journal(const std::string& line) {
  FILE* file = fopen((base_dir + "\\progress-calls.txt").c_str(), "ab");
  if (!file) return;
  fputs((line + "\n").c_str(), file);
  fclose(file);
}

static HWND console_window() { return kWindow; }
static bool window_visible(HWND) { return kind() == "window"; }
static HANDLE open_console_output() {
  journal("open console output");
  return kOutput;
}
static BOOL WINAPI get_console_mode(HANDLE, LPDWORD mode) {
  *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  return TRUE;
}
static BOOL WINAPI set_console_mode(HANDLE, DWORD mode) {
  const bool taken = kind() == "terminal" || !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  journal("set console mode " + std::to_string(mode) + (taken ? "" : " refused"));
  return taken;
}
// The sequence's ESC and BEL written as \e and \a.
static void write_console(HANDLE, const std::string& bytes) {
  std::string shown;
  for (char c : bytes) shown += c == '\x1b' ? "\\e" : c == '\x07' ? "\\a" : std::string(1, c);
  journal("write " + shown);
}
static void close_console_output(HANDLE) { journal("close console output"); }
static bool open_taskbar_list() {
  journal("open taskbar list");
  return true;
}
static void set_progress_value(HWND, ULONGLONG done, ULONGLONG total) {
  journal("value " + std::to_string(done) + "/" + std::to_string(total));
}
static void set_progress_state(HWND, int state) { journal("state " + std::to_string(state)); }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  use_progress_calls({console_window, window_visible, open_console_output, get_console_mode, set_console_mode,
                      write_console, close_console_output, open_taskbar_list, set_progress_value,
                      set_progress_state});
  return launch(command_tail ? command_tail : "", take_setup_lock);
}
