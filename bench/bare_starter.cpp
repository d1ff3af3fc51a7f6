// The fast path's reference: a GUI program that does nothing but start vorn.exe
// from its own folder with its command-line tail, as the launcher does, and end.
// Built a second time with BARE_STARTER_BOX, it shows a box when the start
// fails, and so imports user32 as the launcher does.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR tail, int) {
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  std::string folder = module;
  folder = folder.substr(0, folder.rfind('\\'));
  std::string command = "\"" + folder + "\\vorn.exe\" " + (tail ? tail : "");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &info)) {
#ifdef BARE_STARTER_BOX
    MessageBoxA(nullptr, "Could not start vorn.exe.", "bare starter", MB_ICONERROR | MB_OK);
#endif
    return 1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 0;
}
