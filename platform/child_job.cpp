#include "platform/child_job.h"

// Made without security attributes, so no child inherits the handle: the
// children are started with handle inheritance on, and an inherited handle
// would keep the job, and so every tool, alive after the launcher has ended.
static HANDLE make_job() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

void run_in_child_job(const PROCESS_INFORMATION& child) {
  // Never closed: the job lives exactly as long as the launcher.
  static HANDLE job = make_job();
  // Refused on systems without nested jobs when the launcher runs in a job of
  // its own; the build goes on as it did before there were jobs.
  if (job) AssignProcessToJobObject(job, child.hProcess);
  ResumeThread(child.hThread);
}
