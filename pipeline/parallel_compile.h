#pragma once
#include "pipeline/compile_jobs.h"
#include "pipeline/workspace.h"

// The most compilers that run at once.
inline constexpr int kMaxCompilers = 16;

// Step 4: compiles every job, up to N at a time, behind a live counter; returns
// the job list in compile order once every job has succeeded. Unless the build
// is forced, a job whose object an earlier run finished and that is proven good
// is kept, not compiled again.
JobList compile_all(const Workspace& ws, const CompileCommands& commands, bool forced);

// N from the active processor count: limited to 1..16 (0 means the query failed).
int compilers_for(unsigned long active_processors);
