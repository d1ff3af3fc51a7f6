#include "pipeline/parallel_compile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "pipeline/compile_counter.h"
#include "pipeline/finished_jobs.h"
#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/messages.h"
#include "reporting/report.h"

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

// Console and log: how many objects an earlier run left that are kept, and in
// the log each one's name, so the log still tells what went into the link.
static std::size_t report_kept(const JobList& list, const std::vector<bool>& kept) {
  const std::size_t count = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true));
  if (count == 0) return 0;
  report(kObjectsKept, count);
  if (!BuildLog) return count;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i]) fprintf(BuildLog, kKeptObjectInLog, object_file_name(job_file_name(list, list.jobs[i])).c_str());
  }
  fflush(BuildLog);
  return count;
}

JobList compile_all(const Workspace& ws, const CompileCommands& commands, bool forced) {
  report(kStep4Header);
  // A forced build keeps nothing; any other keeps what an earlier run finished and is proven good.
  if (forced) {
    empty_folder(ws.obj_dir);
  } else {
    make_dirs(ws.obj_dir);
  }
  JobList list = gather_jobs(ws);
  order_jobs(list);
  // Not even a record that the emptying could not delete (held open) is read
  // on a forced build: it is written anew.
  const std::string record_text = forced ? "" : read_file_text(finished_jobs_path(ws.obj_dir));
  // Taken before any object is kept; with no record, only once the first
  // compilers run, which change nothing that it covers. Empty when not all of
  // it could be read: then nothing is kept, and no job of this run is noted as
  // finished, since its key would vouch for what was never read.
  std::optional<std::string> inputs;
  const auto inputs_digest = [&]() -> const std::string& {
    if (!inputs) inputs = compile_inputs_digest(ws);
    return *inputs;
  };
  const std::vector<bool> kept = record_text.empty() ? std::vector<bool>(list.jobs.size(), false)
                                                     : kept_jobs(list, commands, inputs_digest(), record_text);
  FILE* record = open_finished_jobs(ws.obj_dir, record_text, forced);

  const int compilers = compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  const std::size_t total = list.jobs.size();
  std::size_t finished = report_kept(list, kept);
  const bool any_to_compile = finished < total;
  if (any_to_compile) report(kCompileJobs, total, compilers);
  std::uint64_t bytes_to_compile = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (!kept[i]) bytes_to_compile += list.jobs[i].size;
  }
  CompileCounter counter = start_compile_counter(finished, total, total - finished, bytes_to_compile);

  std::vector<LoggedProcess> running;
  std::vector<std::size_t> running_jobs;  // each running entry's job
  std::size_t next = 0;
  bool failed = false;
  std::vector<std::string> kept_logs;  // of the jobs whose first delete failed
  const auto skip_kept = [&] {
    while (next < total && kept[next]) ++next;
  };
  // The job that ended last goes into the record once its place is filled
  // again: the look at its object keeps no compiler from starting.
  std::size_t to_note = total;
  bool to_note_succeeded = false;
  const auto note = [&] {
    if (to_note == total) return;
    const CompileJob& job = list.jobs[to_note];
    if (to_note_succeeded && !inputs_digest().empty()) {
      note_finished(record, list, job, job_key(compile_command(commands, list, job), inputs_digest()));
    } else {
      note_failed(record, list, job);
    }
    to_note = total;
  };
  skip_kept();
  while (!running.empty() || (!failed && next < total)) {
    while (!failed && next < total && running.size() < static_cast<std::size_t>(compilers)) {
      const CompileJob& job = list.jobs[next];
      running.push_back(run_logged(compile_command(commands, list, job), job_log_path(ws.obj_dir, next),
                                   compile_label(list, job)));
      running_jobs.push_back(next);
      counter_job_started(counter);
      ++next;
      skip_kept();
    }
    // From the first compilers on: the first to end are the largest, and take a while.
    if (!counter.shown) show_compile_counter(counter);
    note();
    const std::size_t ended = wait_for_any(running);
    to_note = running_jobs[ended];
    to_note_succeeded = wait_logged(running[ended]) == 0;
    if (!to_note_succeeded) failed = true;
    counter_job_ended(counter, list.jobs[to_note].size, to_note_succeeded);
    if (running[ended].log_left_behind) kept_logs.push_back(running[ended].log_path);
    running.erase(running.begin() + static_cast<std::ptrdiff_t>(ended));
    running_jobs.erase(running_jobs.begin() + static_cast<std::ptrdiff_t>(ended));
    ++finished;
    show_compile_counter(counter);
  }
  note();
  if (record) fclose(record);
  if (any_to_compile) end_compile_counter(counter);
  if (BuildLog) fprintf(BuildLog, kCompiledInLog, finished, total);

  // wait_logged's one try to delete a log may come while something still holds
  // it; the compilers were not held up for that, and now nothing runs. Only
  // those logs are tried again: under Wine each delete of a name that is gone
  // reads the whole folder.
  delete_when_free(kept_logs);
  if (failed) fail_with_details(kCompileFailed);
  return list;
}
