// A test-only build of the launcher's game start after a build, in which the
// tools' job can neither let the game break away nor let go of it: one tool
// runs in the job, then the game starts with a breakaway refused as a job that
// allows none refuses it (access denied) and with the clearing of the job's tie
// failing. Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <string>

#include "launcher/game_start.h"
#include "launcher/install_folder.h"
#include "platform/files.h"
#include "platform/process.h"

static BOOL WINAPI refusing_breakaway(LPCSTR program, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
                                      LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                                      LPCSTR current_dir, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  if (flags & CREATE_BREAKAWAY_FROM_JOB) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return CreateProcessA(program, command_line, process, thread, inherit, flags, environment, current_dir, startup,
                        info);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  base_dir = find_base_dir();
  make_dirs(base_dir + "\\build");
  run_step(quote_path(base_dir + "\\toolchain\\python\\python.exe") + " tool.py", "tool");
  return start_game(command_tail ? command_tail : "", [] { return false; }, refusing_breakaway);
}
