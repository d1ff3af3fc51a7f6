#include "tests/harness/host_shell.h"

#include <windows.h>

#include "platform/files.h"
#include "tests/harness/harness.h"

// A kernel32 function that only Wine has, as type T.
template <typename T>
T wine_function(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)));
}

// The host's name of a Windows path under Wine; empty when there is none.
std::string host_path(const std::string& windows_path) {
  const auto to_host = wine_function<char*(CDECL*)(const wchar_t*)>("wine_get_unix_file_name");
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, windows_path.c_str(), -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, windows_path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
  char* name = to_host ? to_host(wide.c_str()) : nullptr;
  const std::string out = name ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// The Windows name of a host path under Wine; empty when there is none.
std::string windows_path(const std::string& host_path) {
  const auto to_windows = wine_function<wchar_t*(CDECL*)(const char*)>("wine_get_dos_file_name");
  wchar_t* name = to_windows ? to_windows(host_path.c_str()) : nullptr;
  std::string out;
  if (name) {
    out.resize(WideCharToMultiByte(CP_UTF8, 0, name, -1, nullptr, 0, nullptr, nullptr));
    WideCharToMultiByte(CP_UTF8, 0, name, -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.pop_back();  // the NUL
  }
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

bool start_on_host(const std::string& script) {
  std::string command = "\"" + windows_path("/bin/sh") + "\" -c \"" + script + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

int run_on_host(const std::string& script) {
  // Its exit code comes back in a file.
  const std::string code_file = make_work_folder("host shell " + std::to_string(GetCurrentProcessId())) + "\\code.txt";
  if (!start_on_host(script + "; echo $? >'" + host_path(code_file) + "'")) return -1;
  std::string code;
  for (int waited = 0; waited < 30000; waited += 20) {
    code = read_file_text(code_file);
    // The one line, written whole.
    if (!code.empty() && code.back() == '\n') return std::stoi(code);
    Sleep(20);
  }
  return -1;
}
