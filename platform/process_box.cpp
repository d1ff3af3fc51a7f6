#include "platform/process_box.h"

#include <cstring>

// The function of user32 named name, as type T; null when it cannot be had.
template <typename T>
static T user32_function(const char* name) {
  // Only the system folder: a user32.dll put beside the program is never loaded.
  static HMODULE user32 = LoadLibraryExA("user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return user32 ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

struct BoxSearch {
  DWORD pid;
  HWND box;
};

static BOOL CALLBACK find_box(HWND window, LPARAM param) {
  static const auto owner_of = user32_function<DWORD(WINAPI*)(HWND, DWORD*)>("GetWindowThreadProcessId");
  static const auto class_of = user32_function<int(WINAPI*)(HWND, char*, int)>("GetClassNameA");
  static const auto is_visible = user32_function<BOOL(WINAPI*)(HWND)>("IsWindowVisible");
  BoxSearch* search = reinterpret_cast<BoxSearch*>(param);
  DWORD owner = 0;
  owner_of(window, &owner);
  char cls[64] = {};
  class_of(window, cls, sizeof cls);
  if (owner == search->pid && std::strcmp(cls, "#32770") == 0 && is_visible(window)) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

HWND visible_box_of(DWORD pid) {
  const auto enum_windows = user32_function<BOOL(WINAPI*)(WNDENUMPROC, LPARAM)>("EnumWindows");
  if (!enum_windows) return nullptr;
  BoxSearch search = {pid, nullptr};
  enum_windows(find_box, reinterpret_cast<LPARAM>(&search));
  return search.box;
}

void bring_to_front(HWND window) {
  const auto is_minimised = user32_function<BOOL(WINAPI*)(HWND)>("IsIconic");
  const auto show = user32_function<BOOL(WINAPI*)(HWND, int)>("ShowWindow");
  const auto to_front = user32_function<BOOL(WINAPI*)(HWND)>("SetForegroundWindow");
  if (!is_minimised || !show || !to_front) return;
  if (is_minimised(window)) show(window, SW_RESTORE);
  to_front(window);
}
