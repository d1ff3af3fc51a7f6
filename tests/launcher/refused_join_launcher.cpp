// A test-only build of the launcher on a system without nested jobs, where the
// launcher, started in a job already, may not join its tools' job: its own
// join is refused with access denied, as Windows 7 refuses it, and its own job
// lets children break away, as the job Windows 7 watches a program in does.
// Wine reads every job's limits as 0, so those of the job it is started in are
// told here; the test starts it in a job that has them. Everything else is the
// launcher. Copied into an install folder as VornRuckwall.exe.
#include <windows.h>

#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "platform/tools_job.h"

static BOOL WINAPI refused_join(HANDLE, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

static DWORD breakaway_allowed() { return JOB_OBJECT_LIMIT_BREAKAWAY_OK; }

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  use_own_job_calls({refused_join, breakaway_allowed});
  return launch(command_tail ? command_tail : "", take_setup_lock);
}
