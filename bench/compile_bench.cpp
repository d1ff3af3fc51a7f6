// Step 4 through the real launcher: quick compilers against a bare spawner of
// the same command lines, a realistic mix of compile times against the bound
// and an exact simulation of the schedule, and the launcher's own cost per job.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>

#include "bench/bench_rows.h"
#include "bench/bench_runs.h"
#include "pipeline/compile_jobs.h"
#include "pipeline/parallel_compile.h"
#include "pipeline/workspace.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"

namespace {

// One compile job of a workload: its source's file name, size and how long the
// stand-in compiler takes for it (0: it exits at once).
struct Source {
  std::string name;
  std::uint32_t size = 0;
  int ms = 0;
};

// One build up to step 5, as the compile step ran it.
struct StepFourRun {
  bool ok = false;
  double seconds = 0;         // from the end of the last step-3 tool to the start of windres
  double cpu_seconds = 0;     // the spawning process's own CPU time until windres started
  double peak_mib = 0;        // its peak working set by then
  std::vector<std::string> commands;  // the step-3 tool, the compilers in start order, windres
};

const char kWindresStarted[] = "\\bench-windres-started.txt";

std::string source_folder(const std::string& base, const std::string& name) {
  if (name.rfind("lifted_", 0) == 0 || name == "bindings.cpp" || name == "import_stubs.cpp") {
    return base + "\\build\\gen";
  }
  if (name == "PVRTDecompress.cpp") return base + "\\recomp\\third_party\\pvrtc";
  if (name == "miniz.c") return base + "\\recomp\\third_party\\miniz";
  if (name == "stb_vorbis_impl.c") return base + "\\recomp\\third_party\\stb";
  return base + "\\recomp\\runtime";
}

// An install folder whose build compiles exactly the sources given; windres,
// the first program of step 5, marks its start and then waits a second, so that
// the spawner's CPU time can be read while it waits.
std::string prepare_install(const std::string& name, const std::vector<Source>& sources) {
  const std::string base = make_install_folder(name);
  place_game_binary(base);
  for (const char* stock : {"audio.cpp", "core.cpp", "gfx.cpp"}) DeleteFileA((base + "\\recomp\\runtime\\" + stock).c_str());
  std::string emit = "python.exe\temit.py";
  std::string bindings = "python.exe\tgen_bindings.py";
  std::vector<std::string> lines;
  for (const Source& source : sources) {
    const std::string folder = source_folder(base, source.name);
    const std::string write = "\twrite=build\\gen\\" + source.name + ":" + std::to_string(source.size);
    if (source.name.rfind("lifted_", 0) == 0) {
      emit += write;
    } else if (folder == base + "\\build\\gen") {
      bindings += write;
    } else {
      write_bytes(folder + "\\" + source.name, std::string(source.size, 's'));
    }
    if (source.ms > 0) lines.push_back("*\t\\" + source.name + "\"\tsleep=" + std::to_string(source.ms) + "\twrite-o");
  }
  lines.push_back(emit);
  lines.push_back(bindings + "\ttime");
  lines.push_back("windres.exe\t*\twrite=bench-windres-started.txt:1\tsleep=1000\ttime");
  set_script(base, lines);
  return base;
}

// Step 4's span from the two timed tools: the step-3 tool's end to windres's start.
bool step_four_seconds(const std::string& base, double& seconds) {
  const std::vector<std::string> lines = harness_split(read_bytes(base + "\\harness-times.txt"), '\n');
  if (lines.size() != 2) return false;
  const long long step3_end = std::atoll(lines[0].substr(lines[0].find('\t') + 1).c_str());
  const long long windres_start = std::atoll(lines[1].c_str());
  seconds = ticks_to_seconds(windres_start - step3_end);
  return true;
}

// Runs the spawning program until windres has started, reads its CPU time and
// peak working set then, waits for windres to record its times, and stops the program there.
StepFourRun run_until_step_five(const std::string& command, const std::string& base, const std::string& image) {
  StepFourRun run;
  DeleteFileA((base + "\\harness-times.txt").c_str());
  const MarkedRun marked = run_until_marked(command, base, image, kWindresStarted, [&] {
    for (int waited = 0; !step_four_seconds(base, run.seconds) && waited < 20000; waited += 10) Sleep(10);
    return step_four_seconds(base, run.seconds);
  });
  run.ok = marked.ok;
  run.cpu_seconds = marked.cpu_seconds;
  run.peak_mib = marked.peak_mib;
  return run;
}

// The launcher's build of the install, with the command lines its build log
// echoes. Under heavy load Wine now and then cannot create a process at all
// (ERROR_INTERNAL_ERROR); such a build is said and run once more.
StepFourRun launcher_step_four(const std::string& base) {
  StepFourRun run = run_until_step_five("\"" + base + "\\VornRuckwall.exe\"", base, base + "\\VornRuckwall.exe");
  if (!run.ok && build_log(base).find("\ncannot start: ") != std::string::npos) {
    printf("  %s: Wine could not start a compiler; built once more\n", base.c_str());
    run = run_until_step_five("\"" + base + "\\VornRuckwall.exe\"", base, base + "\\VornRuckwall.exe");
  }
  for (std::string line : harness_split(build_log(base), '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("> ", 0) != 0) continue;
    line = line.substr(2);
    if (line.find("gen_bindings.py") != std::string::npos || line.find(" -c ") != std::string::npos ||
        line.find("windres.exe") != std::string::npos) {
      run.commands.push_back(line);
    }
  }
  return run;
}

// The bare spawner on the launcher's command lines, in the same folder.
StepFourRun bare_step_four(const std::string& base, const std::vector<std::string>& commands, int compilers,
                           bool shared_console) {
  // An empty object folder, as the launcher's step 4 begins with: under Wine each
  // new file costs a look through its folder.
  remove_tree(base + "\\build\\obj");
  make_dirs(base + "\\build\\obj");
  std::string list;
  for (const std::string& command : commands) list += command + "\n";
  write_bytes(base + "\\bench-commands.txt", list);
  const std::string spawner = harness_bin_dir() + "\\bare_spawner.exe";
  // Step 3's bindings script alone first, windres alone last.
  return run_until_step_five("\"" + spawner + "\" " + std::to_string(compilers) + " 1 1" +
                                 (shared_console ? " shared-console" : ""),
                             base, spawner);
}

// The compiled file's name in a compile command line: between the last
// backslash before " -o " and the closing quote.
std::string compiled_name(const std::string& command) {
  const std::string::size_type end = command.find("\" -o ");
  const std::string::size_type begin = command.rfind('\\', end) + 1;
  return command.substr(begin, end - begin);
}

// The span of the jobs on N compilers, each job taking the next compiler to
// become free, in the given order, with no cost of its own: the launcher's
// schedule without process starts.
double simulate(const std::vector<double>& seconds_in_order, int compilers) {
  std::priority_queue<double, std::vector<double>, std::greater<double>> free_at;
  for (int i = 0; i < compilers; ++i) free_at.push(0);
  double span = 0;
  for (double seconds : seconds_in_order) {
    const double end = free_at.top() + seconds;
    free_at.pop();
    free_at.push(end);
    span = std::max(span, end);
  }
  return span;
}

// The build's eight fixed sources plus `lifted` generated ones, all compiled at once.
std::vector<Source> quick_workload(std::size_t lifted) {
  std::vector<Source> sources;
  for (std::size_t i = 0; i < lifted; ++i) sources.push_back({"lifted_" + std::to_string(i) + ".cpp", 100, 0});
  for (const char* name : {"bindings.cpp", "import_stubs.cpp", "audio.cpp", "core.cpp", "gfx.cpp",
                           "PVRTDecompress.cpp", "miniz.c", "stb_vorbis_impl.c"}) {
    sources.push_back({name, 1000, 0});
  }
  return sources;
}

// A first build as it comes: eight large generated sources of 5.5 to 11.5 s,
// bindings and import stubs, 130 small runtime sources of 0.6 to 2.6 s, and the
// three libraries. A source's size follows its time, give or take 15 %, so the
// launcher's largest-first order is close to, but not exactly, longest first.
std::vector<Source> realistic_workload() {
  std::vector<Source> sources;
  std::uint32_t random = 12345;
  auto next_random = [&random] { return (random = random * 1103515245u + 12345u) >> 16 & 0x7fff; };
  auto add = [&](const std::string& name, int ms) {
    const double jitter = 0.85 + 0.3 * next_random() / 32767.0;
    sources.push_back({name, static_cast<std::uint32_t>(ms * 100 * jitter), ms});
  };
  const int lifted_ms[] = {7500, 11500, 6000, 9000, 5500, 10000, 7000, 8000};
  for (int i = 0; i < 8; ++i) add("lifted_" + std::to_string(i) + ".cpp", lifted_ms[i]);
  add("bindings.cpp", 2500);
  add("import_stubs.cpp", 1200);
  for (int i = 0; i < 130; ++i) {
    char name[32];
    snprintf(name, sizeof name, "rt_%03d.cpp", i);
    add(name, 600 + static_cast<int>(next_random() % 2001));
  }
  add("PVRTDecompress.cpp", 2000);
  add("miniz.c", 4500);
  add("stb_vorbis_impl.c", 3500);
  return sources;
}

std::vector<double> seconds_in_order(const std::vector<std::string>& names, const std::vector<Source>& sources) {
  std::map<std::string, double> seconds;
  for (const Source& source : sources) seconds[source.name] = source.ms / 1000.0;
  std::vector<double> ordered;
  for (const std::string& name : names) ordered.push_back(seconds[name]);
  return ordered;
}

std::vector<std::string> compile_names(const StepFourRun& run) {
  std::vector<std::string> names;
  for (const std::string& command : run.commands) {
    if (command.find(" -c ") != std::string::npos) names.push_back(compiled_name(command));
  }
  return names;
}

// The jobs' names in the order they are gathered, before the sort.
std::vector<std::string> gathered_names(const std::string& base) {
  std::vector<std::string> names;
  const JobList list = gather_jobs(make_workspace(base));
  for (const CompileJob& job : list.jobs) names.push_back(job_file_name(list, job));
  return names;
}

std::string jobs_text(std::size_t jobs) { return std::to_string(jobs) + " jobs"; }

void fail_row(std::vector<BenchRow>& rows, const std::string& what) { rows.push_back({what + ": RUN FAILED", 0, 0, "-", "", 0}); }

void add_realistic_rows(std::vector<BenchRow>& rows, int compilers) {
  const std::vector<Source> sources = realistic_workload();
  const std::string base = prepare_install("bench compile mix", sources);
  const StepFourRun launcher = launcher_step_four(base);
  const std::vector<std::string> started = compile_names(launcher);
  if (!launcher.ok || started.size() != sources.size()) return fail_row(rows, "step 4, realistic mix");
  const StepFourRun bare = bare_step_four(base, launcher.commands, compilers, false);
  const StepFourRun shared = bare_step_four(base, launcher.commands, compilers, true);

  double work = 0, longest = 0;
  for (const Source& source : sources) {
    work += source.ms / 1000.0;
    longest = std::max(longest, source.ms / 1000.0);
  }
  const double bound = std::max(work / compilers, longest);
  const double largest_first = simulate(seconds_in_order(started, sources), compilers);
  const double name_order = simulate(seconds_in_order(gathered_names(base), sources), compilers);
  char mix[200];
  snprintf(mix, sizeof mix, "step 4, realistic mix: %zu jobs of 0.6 to 11.5 s, %.0f s of work", sources.size(), work);
  rows.push_back({mix, launcher.seconds, bound, "max(work / N, longest job)", "s", 1.10});
  rows.push_back({mix, launcher.seconds, largest_first, "largest first simulated on N", "s", 1.05});
  rows.push_back({"  same jobs in name order, simulated on N", name_order, largest_first, "largest first simulated on N",
                  "s", 0});
  if (bare.ok) {
    rows.push_back({"  bare spawner of the launcher's command lines, same order", bare.seconds, largest_first,
                    "largest first simulated on N", "s", 0});
  }
  if (shared.ok) {
    rows.push_back({"  the same, children sharing the spawner's console (no console host each)", shared.seconds,
                    largest_first, "largest first simulated on N", "s", 0});
  }
}

// Milliseconds for what the runner does with each job's log in the object
// folder (create it, close it, read it, delete it) in a folder that holds
// `files` others. Under Wine the creation of a name that is not there reads
// the whole folder.
double ms_for_new_file(const std::string& dir, std::size_t files) {
  make_dirs(dir);
  for (std::size_t i = 0; i < files; ++i) harness_write_file(dir + "\\object " + std::to_string(i) + ".o", "");
  const int rounds = 300;
  const double begin = counter_seconds();
  for (int i = 0; i < rounds; ++i) {
    const std::string log = dir + "\\" + std::to_string(i) + ".log";
    CloseHandle(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    read_file_text(log);
    DeleteFileA(log.c_str());
  }
  const double ms = (counter_seconds() - begin) / rounds * 1000;
  remove_tree(dir);
  return ms;
}

// The launcher's own CPU time per job of quick builds of 300, 3,000 and 10,000
// jobs, less that of a build of the fixed jobs alone; and beside it what Wine
// adds as the object folder fills: a job's log is created in a folder that, over
// a build of J jobs, holds J / 2 objects on average.
void add_own_cost_rows(std::vector<BenchRow>& rows, const std::map<std::size_t, StepFourRun>& quick,
                       std::size_t fixed_jobs, double bare_cpu_ms) {
  const StepFourRun& fixed = quick.at(fixed_jobs);
  const std::string folder = make_work_folder("bench new files");
  std::map<std::size_t, double> new_file_ms;
  for (std::size_t jobs : {std::size_t(300), std::size_t(3000), std::size_t(10000)}) {
    new_file_ms[jobs] = ms_for_new_file(folder + "\\" + std::to_string(jobs), jobs / 2);
  }
  double per_job_at_300 = 0;
  for (std::size_t jobs : {std::size_t(300), std::size_t(3000), std::size_t(10000)}) {
    const StepFourRun& run = quick.at(jobs);
    if (!run.ok || !fixed.ok) {
      fail_row(rows, "step 4 own cost at " + jobs_text(jobs));
      continue;
    }
    const double per_job = (run.cpu_seconds - fixed.cpu_seconds) / (jobs - fixed_jobs) * 1000;
    printf("  %zu jobs: step 4 %.2f s (%.1f ms a job), launcher CPU %.2f s\n", jobs, run.seconds,
           run.seconds / jobs * 1000, run.cpu_seconds);
    const std::string what = "step 4 own cost: launcher CPU per job, " + jobs_text(jobs) + " (less an " +
                             jobs_text(fixed_jobs) + " build)";
    if (jobs == 300) {
      per_job_at_300 = per_job;
      rows.push_back({what, per_job, bare_cpu_ms, "bare spawner CPU per job, 300 jobs (whole process)", "ms", 0});
      continue;
    }
    rows.push_back({what, per_job, per_job_at_300, "at 300 jobs", "ms", 0});
    const double wine_growth = new_file_ms[jobs] - new_file_ms[300];
    char wine[200];
    snprintf(wine, sizeof wine, "  Wine alone: a job's log created, read and deleted beside %zu objects",
             jobs / 2);
    rows.push_back({wine, new_file_ms[jobs], new_file_ms[300], "beside 150 objects", "ms", 0});
    rows.push_back({"  the launcher's cost per job less that growth of Wine's", per_job - wine_growth, per_job_at_300,
                    "at 300 jobs (flat)", "ms", 1.20});
  }
}

// What step 4's counter costs per update (bench/counter_probe.exe) against the
// launcher's CPU per job: the line with the time left and the taskbar button,
// what that adds to the line as it was, the line without a taskbar, and the
// reckoning of the time left alone.
void add_counter_rows(std::vector<BenchRow>& rows, const std::map<std::size_t, StepFourRun>& quick,
                      std::size_t fixed_jobs) {
  const StepFourRun& run = quick.at(3000);
  const StepFourRun& fixed = quick.at(fixed_jobs);
  const std::string dir = make_work_folder("bench counter");
  const std::string result = dir + "\\counter.txt";
  const int code = run_detached("\"" + harness_bin_dir() + "\\counter_probe.exe\" " + result, harness_bin_dir());
  double before = 0, now = 0, without_taskbar = 0, estimate = 0;
  int minutes = -1;
  const bool read = std::sscanf(read_file_text(result).c_str(), "%lf %lf %lf %lf %d", &before, &now, &without_taskbar,
                                &estimate, &minutes) == 5;
  remove_tree(dir);
  if (code != 0 || !read || minutes < 0 || !run.ok || !fixed.ok) return fail_row(rows, "step 4's counter per update");
  const double per_job = (run.cpu_seconds - fixed.cpu_seconds) / (3000 - fixed_jobs) * 1000;
  const char* reference = "launcher CPU per job, 3000 jobs";
  rows.push_back({"step 4's counter per update, with the time left and the taskbar button (bench/counter_probe.exe, "
                  "3008 updates, best of 5)", now, per_job, reference, "ms", 0});
  rows.push_back({"  what that adds to the counter line as it was (printf and flush)", now - before, per_job, reference,
                  "ms", 0.01});
  rows.push_back({"  the same where the console has no window (no taskbar list, no sequence)", without_taskbar, per_job,
                  reference, "ms", 0});
  rows.push_back({"  the reckoning of the time left alone (seconds_left and next_shown)", estimate, per_job,
                  reference, "ms", 0});
}

// What listing a folder of as many sources as a build of `jobs` jobs adds to
// the peak working set of a process of its own (listing_probe); -1 when it failed.
double listing_growth_mib(std::size_t jobs) {
  const std::string dir = make_work_folder("bench listing " + std::to_string(jobs));
  for (std::size_t i = 0; i < jobs; ++i) harness_write_file(dir + "\\lifted_" + std::to_string(i) + ".cpp", "");
  const std::string result = dir + "\\listed.txt";
  const int code = run_detached("\"" + harness_bin_dir() + "\\listing_probe.exe\" \"" + dir + "\\lifted_*.cpp\" \"" +
                                    result + "\"",
                                harness_bin_dir());
  std::size_t count = 0;
  double before = 0, after = 0;
  const bool read = std::sscanf(read_file_text(result).c_str(), "%zu %lf %lf", &count, &before, &after) == 3;
  remove_tree(dir);
  return code == 0 && read && count == jobs ? (after - before) / (1 << 20) : -1;
}

// The launcher's peak working set up to step 5 as the job count grows tenfold,
// and beside it what Wine's listing of the generated sources adds as they grow.
void add_step_four_memory_rows(std::vector<BenchRow>& rows, const std::map<std::size_t, StepFourRun>& quick) {
  const StepFourRun& base = quick.at(1000);
  if (!base.ok) return fail_row(rows, "step 4 peak working set at 1000 jobs");
  const double base_listing = listing_growth_mib(1000);
  for (std::size_t jobs : {std::size_t(3000), std::size_t(10000)}) {
    const StepFourRun& run = quick.at(jobs);
    if (!run.ok) {
      fail_row(rows, "step 4 peak working set at " + jobs_text(jobs));
      continue;
    }
    rows.push_back({"step 4: the launcher's peak working set, " + jobs_text(jobs) + " (quick compilers)", run.peak_mib,
                    base.peak_mib, "at 1000 jobs (flat)", "MiB", 1.10});
    const double listing = listing_growth_mib(jobs);
    if (listing < 0 || base_listing < 0) {
      fail_row(rows, "listing a folder of " + std::to_string(jobs) + " sources");
      continue;
    }
    rows.push_back({"  Wine alone: what listing a folder of " + std::to_string(jobs) +
                        " sources adds to a process's peak working set",
                    listing, base_listing, "listing 1000", "MiB", 0});
    rows.push_back({"  the launcher's peak working set less that growth of Wine's", run.peak_mib - (listing - base_listing),
                    base.peak_mib, "at 1000 jobs (flat)", "MiB", 1.10});
  }
  const StepFourRun& largest = quick.at(10000);
  if (largest.ok) {
    rows.push_back({"step 4: the launcher's peak working set, 10000 jobs", largest.peak_mib, 64, "the bound",
                    "MiB", 1.00});
  }
}

}  // namespace

std::vector<BenchRow> compile_rows() {
  const int compilers = compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  printf("N = %d compilers\n", compilers);
  std::vector<BenchRow> rows;

  // Quick compilers: what the launcher adds to each process start. In turns
  // with the bare spawners, so that a change in the machine's load falls on all.
  const std::size_t fixed_jobs = quick_workload(0).size();
  const std::string quick_base = prepare_install("bench compile quick", quick_workload(300 - fixed_jobs));
  std::vector<double> through_launcher, through_bare, through_shared, bare_cpu_ms;
  for (int round = 0; round < 3; ++round) {
    const StepFourRun launcher = launcher_step_four(quick_base);
    if (!launcher.ok) break;
    const StepFourRun bare = bare_step_four(quick_base, launcher.commands, compilers, false);
    const StepFourRun shared = bare_step_four(quick_base, launcher.commands, compilers, true);
    if (!bare.ok || !shared.ok) break;
    through_launcher.push_back(launcher.seconds);
    through_bare.push_back(bare.seconds);
    through_shared.push_back(shared.seconds);
    bare_cpu_ms.push_back(bare.cpu_seconds / 300 * 1000);
  }
  if (through_launcher.size() != 3) {
    fail_row(rows, "step 4, 300 quick compilers");
  } else {
    rows.push_back({"step 4, 300 quick compilers (exit at once), through the launcher, median of 3",
                    median(through_launcher), median(through_bare), "bare spawner, the same command lines", "s",
                    1.10});
    rows.push_back({"  Wine alone: bare spawner whose children share its console (no console host each)",
                    median(through_shared), median(through_bare), "bare spawner, CREATE_NO_WINDOW", "s", 0});
  }

  std::map<std::size_t, StepFourRun> quick;
  for (std::size_t jobs : {fixed_jobs, std::size_t(300), std::size_t(1000), std::size_t(3000), std::size_t(10000)}) {
    quick[jobs] = launcher_step_four(prepare_install("bench compile " + std::to_string(jobs), quick_workload(jobs - fixed_jobs)));
  }
  add_own_cost_rows(rows, quick, fixed_jobs, median(bare_cpu_ms));
  add_counter_rows(rows, quick, fixed_jobs);
  add_step_four_memory_rows(rows, quick);

  add_realistic_rows(rows, compilers);
  return rows;
}
