// A test-only build of the launcher whose own path is longer than any buffer
// it asks for it with: each answer is cut and says so, as Windows answers for a
// path that does not fit. Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <cstring>

#include "launcher/startup.h"
#include "reporting/install_folder.h"

static DWORD WINAPI cut_at_every_size(HMODULE, LPSTR path, DWORD size) {
  std::memset(path, 'x', size - 1);
  path[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  base_dir = find_base_dir(cut_at_every_size);
  return launch(command_tail ? command_tail : "", take_setup_lock);
}
