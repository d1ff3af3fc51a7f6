#pragma once
#include <windows.h>

// The tools of a build end with the launcher, however it ends: they run in a
// job whose processes the system ends when the launcher's handle to it closes,
// that is when the launcher ends. Their own children join it too. The game
// does not: it breaks away from it.

// How a tool is created so that it runs in the tools' job from its first
// instruction on.
struct ToolCreation {
  DWORD flags = 0;      // creation flags beyond the caller's own
  bool put_in = false;  // created suspended: to be put into the job, then resumed
};

// The creation for a launcher that has (joined) or has not joined the tools'
// job, in a job of its own whose limits are own_job_limits (0 for none).
// Joined: the tool is in the job from its creation, nothing to add. Refused
// (a job of its own on a system without nested jobs): where that job lets a
// child break away, the tool is created out of it, suspended, and put into the
// tools' job; where it does not, the tool runs in the launcher's own job only.
ToolCreation tool_creation_for(bool joined, DWORD own_job_limits);

// The creation for this launcher's next tool; the first call makes the job
// and joins it.
ToolCreation tool_creation();

// A tool created with creation.flags, in the tools' job and running.
void start_in_tools_job(const PROCESS_INFORMATION& tool, const ToolCreation& creation);

// The creation flag of the game after a build: CREATE_BREAKAWAY_FROM_JOB where
// the launcher joined the tools' job. That job is then its immediate job, and
// it lets every child break away, so no job refuses the game its breakaway.
// None where the launcher is outside the tools' job (none made on the fast
// path, or its join refused): the game is then created outside it, as on the fast path.
DWORD game_creation_flags();

// The launcher's own join of its tools' job, and the limits of the job it was
// started in (0 outside any job): the system's calls, or a test's stand-ins for
// a system without nested jobs, which refuses the join to a launcher that runs
// in a job already. (Wine reads every job's limits as 0.)
struct OwnJobCalls {
  BOOL(WINAPI* join)(HANDLE job, HANDLE process);
  DWORD (*limits)();
};
void use_own_job_calls(const OwnJobCalls& calls);
