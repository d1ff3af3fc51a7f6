#include "pipeline/parallel_compile.h"

#include <windows.h>

#include <cstdio>

#include "launcher/messages.h"
#include "launcher/report.h"
#include "platform/files.h"
#include "platform/process.h"

int compilers_for(unsigned long active_processors) {
  if (active_processors < 1) return 1;
  if (active_processors > kMaxCompilers) return kMaxCompilers;
  return static_cast<int>(active_processors);
}

// The running entry whose compiler ended. A failed wait (an entry without a
// process makes it fail at once) takes the first entry, so children are then
// taken one by one in start order.
static std::size_t wait_for_any(const std::vector<LoggedProcess>& running) {
  std::vector<HANDLE> handles;
  for (const LoggedProcess& child : running) handles.push_back(child.process.handle);
  const DWORD result =
      WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
  const DWORD index = result - WAIT_OBJECT_0;
  return index < handles.size() ? index : 0;
}

JobList compile_all(const Workspace& ws, const CompileCommands& commands) {
  report(kStep4Header);
  empty_folder(ws.obj_dir);
  JobList list = gather_jobs(ws);
  order_jobs(list);

  const int compilers = compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  const std::size_t total = list.jobs.size();
  report(kCompileJobs, total, compilers);

  std::vector<LoggedProcess> running;
  std::size_t next = 0;
  std::size_t finished = 0;
  bool failed = false;
  std::vector<std::string> kept_logs;  // of the jobs whose first delete failed
  while (!running.empty() || (!failed && next < total)) {
    while (!failed && next < total && running.size() < static_cast<std::size_t>(compilers)) {
      const CompileJob& job = list.jobs[next];
      running.push_back(run_logged(compile_command(commands, list, job), job_log_path(ws.obj_dir, next),
                                   compile_label(list, job)));
      ++next;
    }
    const std::size_t ended = wait_for_any(running);
    if (wait_logged(running[ended]) != 0) failed = true;
    if (running[ended].log_left_behind) kept_logs.push_back(running[ended].log_path);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
    ++finished;
    // The counter rewrites one console line and never reaches the log.
    printf(kCompileCounter, finished, total);
    fflush(stdout);
  }
  putchar('\n');
  if (BuildLog) fprintf(BuildLog, kCompiledInLog, finished, total);

  // wait_logged's one try to delete a log may come while something still holds
  // it; the compilers were not held up for that, and now nothing runs. Only
  // those logs are tried again: under Wine each delete of a name that is gone
  // reads the whole folder.
  delete_when_free(kept_logs);
  if (failed) fail_with_details(kCompileFailed);
  return list;
}
