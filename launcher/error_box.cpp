#include "launcher/error_box.h"

#include <windows.h>

#include "platform/system_dll.h"

void show_error_box(const std::string& text) {
  // Loading user32 sets up the display connection, which a start that shows no
  // box should not pay for; and a user32.dll put next to the launcher is never loaded.
  HMODULE user32 = load_system_dll("user32.dll");
  if (!user32) return;
  using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
  const auto message_box = reinterpret_cast<MessageBoxFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxA")));
  if (message_box) message_box(nullptr, text.c_str(), kBoxTitle, MB_ICONERROR | MB_OK);
}
