#pragma once
#include <windows.h>

// The tools of a build end with the launcher, however it ends: each child is
// put into a job whose processes the system ends when the launcher's handle to
// it closes, that is when the launcher ends. Their own children join it too.

// The creation flag a child needs to be put into the job before it runs any code.
inline constexpr DWORD kChildJobFlags = CREATE_SUSPENDED;

// Puts a child started with kChildJobFlags into the job (made on first use)
// and lets it run. Where the system refuses a job, the child runs outside it.
void run_in_child_job(const PROCESS_INFORMATION& child);
