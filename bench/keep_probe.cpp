// What step 4 pays to decide which objects of an earlier start it keeps, in a
// process of its own: in the install folder given first (whose build\obj an
// earlier start filled), the launcher's own compile_inputs_digest, the read of
// the record and kept_jobs, each timed, after the job list is gathered and
// ordered as step 4 does (which a first launch pays too). Writes
// "JOBS KEPT DIGEST_SECONDS RECORD_SECONDS KEPT_SECONDS" to the file given second.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "pipeline/compile_jobs.h"
#include "pipeline/finished_jobs.h"
#include "pipeline/workspace.h"
#include "platform/files.h"

static double seconds_since(const LARGE_INTEGER& begin) {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart - begin.QuadPart) / frequency.QuadPart;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const Workspace ws = make_workspace(argv[1]);
  const CompileCommands commands = make_compile_commands(ws);
  JobList list = gather_jobs(ws);
  order_jobs(list);
  LARGE_INTEGER begin;
  QueryPerformanceCounter(&begin);
  const std::string inputs = compile_inputs_digest(ws);
  const double digest_s = seconds_since(begin);
  QueryPerformanceCounter(&begin);
  const std::string record_text = read_file_text(finished_jobs_path(ws.obj_dir));
  const double record_s = seconds_since(begin);
  QueryPerformanceCounter(&begin);
  const std::vector<bool> kept = kept_jobs(list, commands, inputs, record_text);
  const double kept_s = seconds_since(begin);
  FILE* result = fopen(argv[2], "w");
  if (!result) return 1;
  fprintf(result, "%zu %zu %.6f %.6f %.6f\n", list.jobs.size(),
          static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)), digest_s, record_s, kept_s);
  fclose(result);
  return 0;
}
