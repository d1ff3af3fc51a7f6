// A test-only build of the launcher's game start after a build, whose first
// start of the game is refused with access denied, as an antivirus that holds
// a vorn.exe just linked refuses it: one tool runs in the tools' job, then the
// game starts through a stand-in for CreateProcessA. Writes game-start-flags.txt
// in the install folder: one line a call, "breakaway" or "none". Copied into an
// install folder as VornRuckwall.exe.
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/game_start.h"
#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/install_folder.h"

static int calls = 0;

static BOOL WINAPI denied_once(LPCSTR program, LPSTR command_line, LPSECURITY_ATTRIBUTES process,
                               LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment,
                               LPCSTR current_dir, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) {
  FILE* out = fopen((base_dir + "\\game-start-flags.txt").c_str(), "ab");
  if (out) {
    fputs(flags & CREATE_BREAKAWAY_FROM_JOB ? "breakaway\n" : "none\n", out);
    fclose(out);
  }
  if (++calls == 1) {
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
  return start_game(command_tail ? command_tail : "", denied_once);
}
