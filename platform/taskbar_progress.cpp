#include "platform/taskbar_progress.h"

#include <shobjidl.h>

#include <cstdio>

#include "platform/system_dll.h"
#include "platform/user32.h"

namespace {

HWND console_window() { return GetConsoleWindow(); }

bool window_visible(HWND window) {
  using IsWindowVisibleFunction = BOOL(WINAPI*)(HWND);
  static const auto is_visible = user32_function<IsWindowVisibleFunction>("IsWindowVisible");
  return is_visible && is_visible(window);
}

HANDLE open_console_output() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

void write_console(HANDLE output, const std::string& bytes) {
  DWORD written = 0;
  WriteConsoleA(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void close_console_output(HANDLE output) { CloseHandle(output); }

// ole32 is loaded only here, at need: every start would pay for importing it.
ITaskbarList3* taskbar_list = nullptr;

bool open_taskbar_list() {
  static bool tried = false;
  if (tried) return taskbar_list != nullptr;
  tried = true;
  const HMODULE ole32 = load_system_dll("ole32.dll");
  if (!ole32) return false;
  using InitializeFunction = HRESULT(WINAPI*)(LPVOID, DWORD);
  using CreateFunction = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  const auto initialize =
      reinterpret_cast<InitializeFunction>(reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitializeEx")));
  const auto create =
      reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(ole32, "CoCreateInstance")));
  if (!initialize || !create || FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED))) return false;
  void* list = nullptr;
  if (FAILED(create(__uuidof(TaskbarList), nullptr, CLSCTX_INPROC_SERVER, __uuidof(ITaskbarList3), &list))) {
    return false;
  }
  taskbar_list = static_cast<ITaskbarList3*>(list);
  if (FAILED(taskbar_list->HrInit())) {
    taskbar_list->Release();
    taskbar_list = nullptr;
  }
  return taskbar_list != nullptr;
}

void set_progress_value(HWND window, ULONGLONG done, ULONGLONG total) {
  taskbar_list->SetProgressValue(window, done, total);
}

void set_progress_state(HWND window, int state) {
  taskbar_list->SetProgressState(window, static_cast<TBPFLAG>(state));
}

ProgressCalls calls_in_use = windows_progress_calls();

int percent_of(std::size_t done, std::size_t total) {
  return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

// The sequence only when its percent moves: it cannot show less.
void write_sequence(TaskbarProgress& progress, int state, int percent) {
  if (progress.output == INVALID_HANDLE_VALUE) return;
  if (state == 1 && percent == progress.percent_shown) return;
  calls_in_use.write_console(progress.output, progress_sequence(state, percent));
  progress.percent_shown = percent;
}

}  // namespace

ProgressCalls windows_progress_calls() {
  return {console_window,        window_visible,    open_console_output, GetConsoleMode,
          SetConsoleMode,        write_console,     close_console_output, open_taskbar_list,
          set_progress_value,    set_progress_state};
}

void use_progress_calls(const ProgressCalls& calls) { calls_in_use = calls; }

std::string progress_sequence(int state, int percent) {
  char bytes[32];
  snprintf(bytes, sizeof bytes, "\x1b]9;4;%d;%d\x07", state, percent);
  return bytes;
}

TaskbarProgress start_taskbar_progress() {
  TaskbarProgress progress;
  const HWND window = calls_in_use.console_window();
  // A terminal's tab has a console window too, but a hidden one, without a button.
  if (window && calls_in_use.window_visible(window)) {
    if (calls_in_use.open_taskbar_list()) progress.window = window;
    return progress;
  }
  const HANDLE output = calls_in_use.open_console_output();
  if (output == INVALID_HANDLE_VALUE) return progress;
  DWORD mode = 0;
  if (calls_in_use.get_console_mode(output, &mode) &&
      calls_in_use.set_console_mode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    progress.output = output;
    progress.mode_before = mode;
  } else {
    calls_in_use.close_console_output(output);
  }
  return progress;
}

void show_progress(TaskbarProgress& progress, std::size_t done, std::size_t total) {
  if (progress.window) calls_in_use.set_progress_value(progress.window, done, total);
  write_sequence(progress, 1, percent_of(done, total));
}

void show_progress_failed(TaskbarProgress& progress, std::size_t done, std::size_t total) {
  if (progress.window) {
    calls_in_use.set_progress_state(progress.window, TBPF_ERROR);
    calls_in_use.set_progress_value(progress.window, done, total);
  }
  write_sequence(progress, 2, percent_of(done, total));
}

void end_taskbar_progress(TaskbarProgress& progress) {
  if (progress.window) calls_in_use.set_progress_state(progress.window, TBPF_NOPROGRESS);
  if (progress.output != INVALID_HANDLE_VALUE) {
    write_sequence(progress, 0, 0);
    calls_in_use.set_console_mode(progress.output, progress.mode_before);
    calls_in_use.close_console_output(progress.output);
  }
  progress = TaskbarProgress{};
}
