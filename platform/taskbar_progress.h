#pragma once
// How far a long step is, on the taskbar button of the process's console:
// through the taskbar list (ITaskbarList3) where the console is a window of
// its own, and through the progress sequence (ESC ] 9 ; 4 ; state ; percent
// BEL) where the console is a terminal's tab, whose own window is hidden.
// Whatever cannot be had shows nothing and stops nothing.
#include <windows.h>

#include <cstddef>
#include <string>

// The calls behind it, so that a test can stand in for them and see them.
struct ProgressCalls {
  HWND (*console_window)();
  bool (*window_visible)(HWND window);
  // The console's output and its mode; the sequence goes only to a console
  // that takes virtual terminal sequences.
  HANDLE (*open_console_output)();
  BOOL(WINAPI* get_console_mode)(HANDLE output, LPDWORD mode);
  BOOL(WINAPI* set_console_mode)(HANDLE output, DWORD mode);
  void (*write_console)(HANDLE output, const std::string& bytes);
  void (*close_console_output)(HANDLE output);
  // The taskbar list, made once; false when it cannot be had.
  bool (*open_taskbar_list)();
  void (*set_progress_value)(HWND window, ULONGLONG done, ULONGLONG total);
  void (*set_progress_state)(HWND window, int state);  // a TBPFLAG
};
// The real ones: user32 and ole32 loaded at first use, from the system folder.
ProgressCalls windows_progress_calls();
// The calls that start_taskbar_progress uses from now on (a test's launcher sets its own).
void use_progress_calls(const ProgressCalls& calls);

struct TaskbarProgress {
  HWND window = nullptr;  // set when the taskbar list shows it
  HANDLE output = INVALID_HANDLE_VALUE;  // set when the sequence shows it
  DWORD mode_before = 0;
  int percent_shown = -1;  // the sequence's last percent
};

TaskbarProgress start_taskbar_progress();
void show_progress(TaskbarProgress& progress, std::size_t done, std::size_t total);
// The error state, at the share reached.
void show_progress_failed(TaskbarProgress& progress, std::size_t done, std::size_t total);
// Takes the progress off the button, and gives the console back its mode.
void end_taskbar_progress(TaskbarProgress& progress);

// The progress sequence: state 0 none, 1 progress, 2 error.
std::string progress_sequence(int state, int percent);
