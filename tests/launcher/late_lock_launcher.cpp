// A test-only build of the launcher that, started with "--late" in its command
// tail, takes the setup lock late: once it has looked at the build it leaves
// base\looked.txt and takes the lock only when base\take-the-lock.txt appears,
// so that the start before it can end in between. Without "--late" it is the
// launcher. Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <cstring>
#include <string>

#include "launcher/startup.h"
#include "platform/files.h"

static bool late = false;

static SetupLock take_lock_when_told(const std::string& base) {
  if (late) {
    write_file_to_disk(base + "\\looked.txt", "");
    for (int waited = 0; waited < 120000 && !path_exists(base + "\\take-the-lock.txt"); waited += 10) Sleep(10);
  }
  return take_setup_lock(base);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  late = command_tail && std::strstr(command_tail, "--late");
  return launch(command_tail ? command_tail : "", take_lock_when_told);
}
