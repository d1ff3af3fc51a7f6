#include "platform/tools_job.h"

static bool set_job_limits(HANDLE job, DWORD limit_flags) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = limit_flags;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

// The limits of the job the launcher was started in; 0 outside any job.
static DWORD own_job_limits() {
  BOOL in_job = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) || !in_job) return 0;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits, sizeof limits, nullptr)) {
    return 0;
  }
  return limits.BasicLimitInformation.LimitFlags;
}

ToolCreation tool_creation_for(bool joined, DWORD own_job_limits) {
  if (joined) return {};
  if (own_job_limits & JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK) return {CREATE_SUSPENDED, true};
  if (own_job_limits & JOB_OBJECT_LIMIT_BREAKAWAY_OK) return {CREATE_BREAKAWAY_FROM_JOB | CREATE_SUSPENDED, true};
  return {};
}

struct ToolsJob {
  HANDLE job = nullptr;  // null where the system refused a job
  bool joined = false;   // the launcher is in it
  ToolCreation creation;
};

static OwnJobCalls own_job = {AssignProcessToJobObject, own_job_limits};

void use_own_job_calls(const OwnJobCalls& calls) { own_job = calls; }

// Made without security attributes, so no child inherits the handle: the
// children are started with handle inheritance on, and an inherited handle
// would keep the job, and so every tool, alive after the launcher has ended.
// Every child may break away from it, the game among them.
static ToolsJob make_job() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) return {};
  if (!set_job_limits(job, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK)) {
    CloseHandle(job);
    return {};
  }
  // The launcher joins too, so that every later child is in the job from its
  // creation on, with no window between its creation and its joining.
  const bool joined = own_job.join(job, GetCurrentProcess());
  return {job, joined, tool_creation_for(joined, joined ? 0 : own_job.limits())};
}

// Never closed: the job lives exactly as long as the launcher.
static ToolsJob& tools_job(bool make) {
  static ToolsJob job;
  static bool made = false;
  if (make && !made) {
    job = make_job();
    made = true;
  }
  return job;
}

ToolCreation tool_creation() { return tools_job(true).creation; }

void start_in_tools_job(const PROCESS_INFORMATION& tool, const ToolCreation& creation) {
  if (!creation.put_in) return;
  AssignProcessToJobObject(tools_job(true).job, tool.hProcess);
  ResumeThread(tool.hThread);
}

DWORD game_creation_flags() { return tools_job(false).joined ? CREATE_BREAKAWAY_FROM_JOB : 0; }
