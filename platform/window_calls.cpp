/*
 * Finds a process's dialog box and raises windows through user32 functions looked up at run time.
 * The search hands a BoxSearch through EnumWindows to its callback, which fills in the box.
 */
#include "platform/window_calls.h"

#include <cstring>

#include "platform/user32.h"

struct BoxSearch {
  DWORD pid;
  HWND box;
};

static BOOL CALLBACK find_box(HWND window, LPARAM param) {
  // Static, as the callback runs for window after window.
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
    // Ends the enumeration, so the first match wins.
    return FALSE;
  }
  return TRUE;
}

HWND visible_box_of(DWORD pid) {
  const auto enum_windows = user32_function<BOOL(WINAPI*)(WNDENUMPROC, LPARAM)>("EnumWindows");
  if (!enum_windows) return nullptr;
  BoxSearch search = {pid, nullptr};
  // The result is not tested: EnumWindows also returns FALSE when the callback stops it at a
  // match.
  enum_windows(find_box, reinterpret_cast<LPARAM>(&search));
  return search.box;
}

void bring_to_front(HWND window) {
  const auto is_minimised = user32_function<BOOL(WINAPI*)(HWND)>("IsIconic");
  const auto show = user32_function<BOOL(WINAPI*)(HWND, int)>("ShowWindow");
  const auto to_front = user32_function<BOOL(WINAPI*)(HWND)>("SetForegroundWindow");
  if (!is_minimised || !show || !to_front) return;
  // Only when minimised, since SW_RESTORE would also shrink a maximised window.
  if (is_minimised(window)) show(window, SW_RESTORE);
  to_front(window);
}
