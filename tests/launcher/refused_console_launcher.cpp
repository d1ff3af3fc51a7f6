// A test-only build of the launcher whose console is refused as Wine does not
// refuse it on demand. base\refuse-console.txt says how: "once" refuses the
// first AllocConsole with Wine's start error (ERROR_INTERNAL_ERROR, the console
// host having died before it ran) and lets the next one through; "always"
// refuses every one so; "denied" refuses every one with access denied, an error
// no retry changes; "conout" gives a console but no standard output on it.
// Every AllocConsole call is counted in base\console-calls.txt, one line each.
// Without that file it is the launcher. Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "platform/files.h"
#include "reporting/install_folder.h"

static std::string refusal;
static int calls = 0;

static BOOL WINAPI refused_alloc_console() {
  FILE* out = fopen((base_dir + "\\console-calls.txt").c_str(), "ab");
  if (out) {
    fputs("AllocConsole\n", out);
    fclose(out);
  }
  ++calls;
  if (refusal == "denied") {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (refusal == "always" || (refusal == "once" && calls == 1)) {
    SetLastError(ERROR_INTERNAL_ERROR);
    return FALSE;
  }
  return AllocConsole();
}

static FILE* refused_reopen(const char*, const char*, FILE*) {
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  refusal = read_file_text(find_base_dir() + "\\refuse-console.txt");
  ConsoleCalls console;
  console.alloc_console = refused_alloc_console;
  if (refusal == "conout") console.reopen = refused_reopen;
  return launch(command_tail ? command_tail : "", take_setup_lock, console);
}
