// A DLL that a test plants in an install folder under a system DLL's name: when
// any process loads it, it leaves planted-dll-loaded.txt beside itself.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  char* folder_end = path + length;
  while (folder_end > path && *folder_end != '\\') --folder_end;
  lstrcpyA(folder_end, "\\planted-dll-loaded.txt");
  HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return TRUE;
}
