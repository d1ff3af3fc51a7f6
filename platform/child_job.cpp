#include "platform/child_job.h"

static bool set_job_limits(HANDLE job, DWORD limit_flags) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = limit_flags;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

// Made without security attributes, so no child inherits the handle: the
// children are started with handle inheritance on, and an inherited handle
// would keep the job, and so every tool, alive after the launcher has ended.
static HANDLE make_job() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) return nullptr;
  if (!set_job_limits(job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE)) {
    CloseHandle(job);
    return nullptr;
  }
  // The launcher joins too, so that every later child is in the job from its
  // creation on: one that was only put in after its creation would stay behind,
  // suspended and outside, if the launcher were ended between the two calls.
  // Where the system refuses (a launcher in a job of its own on a system
  // without nested jobs), each child still joins as it starts.
  AssignProcessToJobObject(job, GetCurrentProcess());
  return job;
}

// Never closed: the job lives exactly as long as the launcher.
static HANDLE child_job() {
  static HANDLE job = make_job();
  return job;
}

void run_in_child_job(const PROCESS_INFORMATION& child) {
  // Refused on systems without nested jobs when the launcher runs in a job of
  // its own; the build goes on as it did before there were jobs. A child that
  // is in the job already from its creation is left as it is.
  if (HANDLE job = child_job()) AssignProcessToJobObject(job, child.hProcess);
  ResumeThread(child.hThread);
}

void release_child_job() {
  if (HANDLE job = child_job()) set_job_limits(job, 0);
}
