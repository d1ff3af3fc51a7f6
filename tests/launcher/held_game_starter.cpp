// The launcher's game start with a stand-in for CreateProcessA, put in an
// install folder in the launcher's place. Its command-line tail begins with what
// the stand-in answers first: "sharing-once" fails the first call with a
// sharing violation, "denied-always" every call with access denied; every call
// that does not fail starts the game for real. The rest of the tail goes to the
// game. Writes held-starts.txt in the install folder: the number of calls, a
// tab and the milliseconds from the first call to the last.
#include <windows.h>

#include <cstdio>
#include <string>

#include "launcher/game_start.h"
#include "reporting/install_folder.h"

namespace {

DWORD refusal = ERROR_SHARING_VIOLATION;
bool refuses_always = false;
int calls = 0;
ULONGLONG first_call = 0, last_call = 0;

BOOL WINAPI start_held(LPCSTR program, LPSTR command_line, LPSECURITY_ATTRIBUTES process, LPSECURITY_ATTRIBUTES thread,
                       BOOL inherit, DWORD flags, LPVOID environment, LPCSTR dir, LPSTARTUPINFOA startup,
                       LPPROCESS_INFORMATION info) {
  last_call = GetTickCount64();
  if (++calls == 1) first_call = last_call;
  if (refuses_always || calls == 1) {
    SetLastError(refusal);
    return FALSE;
  }
  return CreateProcessA(program, command_line, process, thread, inherit, flags, environment, dir, startup, info);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  base_dir = find_base_dir();
  std::string tail = command_tail ? command_tail : "";
  const std::string::size_type blank = tail.find(' ');
  const std::string mode = tail.substr(0, blank);
  tail = blank == std::string::npos ? "" : tail.substr(blank + 1);
  if (mode == "denied-always") {
    refusal = ERROR_ACCESS_DENIED;
    refuses_always = true;
  }
  const int code = start_game(tail, start_held);
  FILE* out = fopen((base_dir + "\\held-starts.txt").c_str(), "w");
  if (out) {
    fprintf(out, "%d\t%llu\n", calls, last_call - first_call);
    fclose(out);
  }
  return code;
}
