#include "platform/process_box.h"

#include <cstring>

struct BoxSearch {
  DWORD pid;
  HWND box;
};

static BOOL CALLBACK find_box(HWND window, LPARAM param) {
  BoxSearch* search = reinterpret_cast<BoxSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (owner == search->pid && std::strcmp(cls, "#32770") == 0 && IsWindowVisible(window)) {
    search->box = window;
    return FALSE;
  }
  return TRUE;
}

HWND visible_box_of(DWORD pid) {
  BoxSearch search = {pid, nullptr};
  EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
  return search.box;
}
