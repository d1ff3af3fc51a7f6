#include "launcher/setup_lock.h"

#include <windows.h>

#include "platform/window_calls.h"
#include "platform/sha1.h"

// Letter case folded as the file system folds it: to upper case, letter by
// letter, also beyond ASCII (the path is UTF-8).
static std::string upper_case(const std::string& utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(length, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  std::wstring upper(length, L'\0');
  LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(), length);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, upper.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(bytes, '\0');
  WideCharToMultiByte(CP_UTF8, 0, upper.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::string setup_lock_name(const std::string& base) {
  return "Local\\VornRuckwall-setup-" + sha1_hex(upper_case(base), sha1_blocks_portable);
}

bool take_setup_lock(const std::string& base) {
  // Never closed: the lock goes with the process. Not inheritable, so no tool holds it.
  HANDLE lock = CreateMutexA(nullptr, FALSE, setup_lock_name(base).c_str());
  if (!lock) return true;  // no lock to be had: build as before there was one
  const DWORD got = WaitForSingleObject(lock, 0);
  // An abandoned lock is one whose holder ended without letting go: it is ours now.
  return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

// What the lock's holder tells a later start, in a section named after the lock
// (the system removes it with its last handle, so no file is left behind).
struct SetupWindows {
  DWORD pid;
  unsigned long long console;  // the console window's handle
};

static std::string windows_section_name(const std::string& base) { return setup_lock_name(base) + "-windows"; }

void publish_setup_console(const std::string& base) {
  // Never closed, like the lock: the section lives as long as the holder.
  HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SetupWindows),
                                      windows_section_name(base).c_str());
  if (!section) return;
  auto* windows = static_cast<SetupWindows*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, sizeof(SetupWindows)));
  if (!windows) return;
  windows->console = reinterpret_cast<unsigned long long>(GetConsoleWindow());
  windows->pid = GetCurrentProcessId();
}

void show_running_setup(const std::string& base) {
  // None yet while the holder has only just taken the lock: its console, new,
  // comes to the front by itself, and this start ends at once either way.
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, windows_section_name(base).c_str());
  if (!section) return;
  const auto* windows = static_cast<const SetupWindows*>(MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0));
  if (windows && windows->pid != 0) {
    // The holder's box stands in front of its console while it shows one.
    const HWND box = visible_box_of(windows->pid);
    const HWND console = reinterpret_cast<HWND>(windows->console);
    if (box) {
      bring_to_front(box);
    } else if (console) {
      bring_to_front(console);
    }
  }
  if (windows) UnmapViewOfFile(windows);
  CloseHandle(section);
}
