// What a console of this Wine does with the two ways of showing progress on
// the taskbar: ITaskbarList3 on the console's window, and the progress
// sequence written where the console takes virtual terminal sequences.
// Writes one line per call with its result to taskbar-probe.txt in the current
// folder; a GUI program, as the launcher is.
#include <windows.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>

static std::string screen_row(HANDLE out, SHORT y) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(out, &info)) return "?";
  std::string row(info.dwSize.X, ' ');
  DWORD got = 0;
  ReadConsoleOutputCharacterA(out, row.data(), info.dwSize.X, COORD{0, y}, &got);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  FILE* report = fopen("taskbar-probe.txt", "w");
  AllocConsole();
  HWND window = GetConsoleWindow();
  fprintf(report, "GetConsoleWindow: %p, IsWindowVisible %d\n", (void*)window, window ? IsWindowVisible(window) : -1);
  char name[64] = "";
  if (window) GetClassNameA(window, name, sizeof name);
  fprintf(report, "class: %s\n", name);
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  fprintf(report, "CoInitializeEx: 0x%08lx\n", (unsigned long)init);
  ITaskbarList3* list = nullptr;
  HRESULT made = CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                  reinterpret_cast<void**>(&list));
  fprintf(report, "CoCreateInstance(CLSID_TaskbarList, IID_ITaskbarList3): 0x%08lx\n", (unsigned long)made);
  if (list) {
    fprintf(report, "HrInit: 0x%08lx\n", (unsigned long)list->HrInit());
    fprintf(report, "SetProgressState(NORMAL): 0x%08lx\n", (unsigned long)list->SetProgressState(window, TBPF_NORMAL));
    fprintf(report, "SetProgressValue(3, 10): 0x%08lx\n", (unsigned long)list->SetProgressValue(window, 3, 10));
    fprintf(report, "SetProgressState(ERROR): 0x%08lx\n", (unsigned long)list->SetProgressState(window, TBPF_ERROR));
    fprintf(report, "SetProgressState(NOPROGRESS): 0x%08lx\n",
            (unsigned long)list->SetProgressState(window, TBPF_NOPROGRESS));
    list->Release();
  }
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  BOOL got = GetConsoleMode(out, &mode);
  fprintf(report, "GetConsoleMode: %d, mode 0x%lx\n", got, mode);
  BOOL set = SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  DWORD error = GetLastError();
  DWORD after = 0;
  GetConsoleMode(out, &after);
  fprintf(report, "SetConsoleMode(+VT): %d (error %lu), mode now 0x%lx\n", set, set ? 0 : error, after);
  const char text[] = "before\x1b]9;4;1;30\x07" "after";
  DWORD written = 0;
  WriteConsoleA(out, text, sizeof text - 1, &written, nullptr);
  fprintf(report, "row 0 after the sequence: [%s]\n", screen_row(out, 0).c_str());
  fclose(report);
  return 0;
}
