// Step 4: N compilers at a time, the counter, and the end of the step after a failure.
#include "pipeline/parallel_compile.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <set>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

TEST(CompilersFor, ActiveProcessorsLimitedToOneToSixteen) {
  const struct {
    unsigned long processors;
    int compilers;
  } cases[] = {{0, 1}, {1, 1}, {4, 4}, {15, 15}, {16, 16}, {17, 16}, {32, 16}, {4096, 16}};
  for (const auto& c : cases) EXPECT_EQ(compilers_for(c.processors), c.compilers) << c.processors;
}

std::string counter(std::size_t finished, std::size_t total) {
  char text[64];
  snprintf(text, sizeof text, "[%3zu/%zu] compiled", finished, total);
  return text;
}

std::string summary(std::size_t finished, std::size_t total) {
  return "  " + std::to_string(finished) + "/" + std::to_string(total) + " compiled\r\n";
}

std::string files_line(std::size_t total, int compilers) {
  return "  " + std::to_string(total) + " files, " + std::to_string(compilers) + " at a time\r\n";
}

// The rule prefix that fits the compile commands of the runtime sources named PREFIX*.
std::string compiling(const std::string& base, const std::string& prefix) {
  return "*\t-c \"" + base + "\\recomp\\runtime\\" + prefix;
}

TEST(ParallelCompile, RunsNCompilersAtOnceAndNeverMore) {
  const std::string base = make_install_folder("n at once \xC3\xBC");
  place_game_binary(base);
  const int n = compilers_here();
  add_runtime_sources(base, "wide_", n, 5000);  // larger than every other source: started first
  // Held a moment after the barrier, so that one compiler too many would overlap them.
  set_script(base, {compiling(base, "wide_") + "\tbarrier=" + std::to_string(n) + "\tsleep=300"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  const std::size_t total = 10 + n;
  EXPECT_EQ(compile_starts(base).size(), total);
  EXPECT_EQ(most_tools_at_once(base), n);
  const std::string log = build_log(base);
  EXPECT_NE(log.find(files_line(total, n)), std::string::npos) << log;
  EXPECT_NE(log.find(summary(total, total)), std::string::npos);
}

TEST(ParallelCompile, TheCounterIsOnTheConsoleBeforeTheFirstJobEnds) {
  const std::string base = make_install_folder("counter at once \xC3\xBC");
  place_game_binary(base);
  const std::string go_on = "counter-go-on-" + std::to_string(GetCurrentProcessId());
  // Every compiler waits until the test has read the console: none ends before.
  set_script(base, {"*\t -c \tawait=" + go_on + "\twrite-o"});
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + go_on).c_str());
  LauncherStart start = start_launcher(base);
  LauncherRun seen;
  // Read until the counter shows; no compiler can end meanwhile.
  for (int look = 0; look < 600 && !on_screen(seen, counter(0, 10)); ++look) {
    if (look > 0) Sleep(100);
    seen.screen = console_screen_now(start);
  }
  const std::vector<int> events_then = tool_events(base);
  SetEvent(go);
  const LauncherRun run = finish_launcher(start);
  CloseHandle(go);
  EXPECT_TRUE(on_screen(seen, counter(0, 10))) << seen.screen;
  EXPECT_EQ(std::count(events_then.begin(), events_then.end(), -1), 2) << "only the two recompiler scripts had ended";
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(on_screen(run, counter(10, 10))) << run.screen;
}

TEST(ParallelCompile, AfterAFailureNothingNewStartsAndTheRunningAreWaitedFor) {
  const std::string base = make_install_folder("fail stops starts");
  place_game_binary(base);
  const int n = compilers_here();
  // wide_000 is the largest source, so it is job 0; the others of the first n
  // are held until it has ended, so its failure is the first end the launcher sees.
  write_bytes(base + "\\recomp\\runtime\\wide_000.cpp", std::string(6000, 'w'));
  add_runtime_sources(base, "wide_x", n - 1, 5000);
  const std::string barrier = "barrier=" + std::to_string(n);
  set_script(base, {compiling(base, "wide_000") + "\t" + barrier + "\tout=bad code\\n\texit=1",
                    compiling(base, "wide_x") + "\t" + barrier + "\tbelow=" + std::to_string(n) +
                        "\tsleep=100\tout=held compiler done\\n"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "Compiling the game failed."));
  const std::size_t total = 10 + n;
  const std::vector<ToolStart> starts = compile_starts(base);
  EXPECT_EQ(starts.size(), static_cast<std::size_t>(n)) << "the failed job's place is not refilled";
  for (const ToolStart& start : starts) EXPECT_NE(compiled_source(start).find("\\wide_"), std::string::npos);
  EXPECT_TRUE(every_tool_ended(base));
  EXPECT_TRUE(on_screen(run, counter(n, total))) << run.screen;
  EXPECT_TRUE(on_screen(run, "\n--- compiling wide_000.cpp failed ---\nbad code\n")) << run.screen;

  const std::string log = build_log(base);
  const std::size_t failure = log.find("\r\n--- compiling wide_000.cpp failed ---\r\nbad code\r\n");
  const std::size_t line = log.find(summary(n, total));
  const std::size_t error = log.find("\r\nERROR: Compiling the game failed.\r\n");
  ASSERT_NE(failure, std::string::npos) << log;
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_LT(failure, line);
  EXPECT_LT(line, error);
  EXPECT_EQ(log.find("\r\n> ", failure), std::string::npos) << "no compiler started after the failure";
  EXPECT_EQ(count_of(log.substr(failure, line - failure), "held compiler done\r\n"), static_cast<std::size_t>(n - 1));
  EXPECT_EQ(log.find("] compiled"), std::string::npos) << "the counter stays on the console";
}

TEST(ParallelCompile, MissingCompilerFailsTheStepAfterTheEarlierStartedOnesEnd) {
  const std::string base = make_install_folder("no gcc \xCE\xA9");
  place_game_binary(base);
  DeleteFileA((base + "\\toolchain\\gcc\\bin\\gcc.exe").c_str());
  // In size order stb_vorbis_impl.c is job 5, miniz.c job 6; jobs 0 to 4 are C++.
  set_script(base, {"g++.exe\t -c \tout=c++ job done\\n"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "Compiling the game failed."));
  const std::string b = base;
  const std::string stb_command =
      "\"" + b + "\\toolchain\\gcc\\bin\\gcc.exe\" -O2 -w -I\"" + b + "\\recomp\\runtime\" -I\"" + b +
      "\\build\\gen\" -I\"" + b + "\\recomp\\third_party\\miniz\" -I\"" + b + "\\recomp\\third_party\\pvrtc\" -I\"" + b +
      "\\recomp\\third_party\\stb\" -I\"" + b + "\\recomp\\sdl2\\include\\SDL2\" -c \"" + b +
      "\\recomp\\third_party\\stb\\stb_vorbis_impl.c\" -o \"" + b + "\\build\\obj\\stb_vorbis_impl.o\"";
  EXPECT_TRUE(on_screen(run, "cannot start: " + stb_command)) << run.screen;
  const std::string log = build_log(base);
  const std::size_t cannot = log.find("cannot start: " + stb_command + "\r\n");
  const std::size_t error = log.find("\r\nERROR: Compiling the game failed.\r\n");
  ASSERT_NE(cannot, std::string::npos) << log;
  ASSERT_NE(error, std::string::npos) << log;
  EXPECT_EQ(log.find("--- compiling stb_vorbis_impl.c failed ---"), std::string::npos);
  // Every compiler that started, the five before it among them, was waited for
  // and its output copied before the step ended.
  const std::size_t started = compile_starts(base).size();
  EXPECT_GE(started, 5u);
  EXPECT_EQ(count_of(log.substr(0, error), "c++ job done\r\n"), started) << log;
  EXPECT_TRUE(every_tool_ended(base));
  const std::size_t finished = started + count_of(log, "cannot start: ");
  EXPECT_NE(log.find(summary(finished, 10)), std::string::npos) << log;
  // A job that never started leaves its empty log, named by its index.
  EXPECT_TRUE(path_exists(base + "\\build\\obj\\5.log"));
  EXPECT_TRUE(read_bytes(base + "\\build\\obj\\5.log").empty());
  // Besides the objects and the record of the jobs that ended, nothing else: no log of a job that ran.
  for (const std::string& name : folder_names(base + "\\build\\obj")) {
    if (name.size() > 2 && name.substr(name.size() - 2) == ".o") continue;
    if (name == "finished_jobs.txt") continue;
    EXPECT_TRUE(name == "5.log" || name == "6.log") << name;
    EXPECT_EQ(read_bytes(base + "\\build\\obj\\" + name), "") << name;
  }
}

TEST(ParallelCompile, BehindACompilerThatCannotStartTheOthersAreTakenInStartOrder) {
  const std::string base = make_install_folder("no gcc, more jobs than compilers");
  place_game_binary(base);
  DeleteFileA((base + "\\toolchain\\gcc\\bin\\gcc.exe").c_str());
  const int n = compilers_here();
  // Job 0 is first.cpp, job 1 stb_vorbis_impl.c (which cannot start), then the wide sources.
  write_bytes(base + "\\recomp\\runtime\\first.cpp", std::string(200000, 'f'));
  write_bytes(base + "\\recomp\\third_party\\stb\\stb_vorbis_impl.c", std::string(100000, 's'));
  add_runtime_sources(base, "wide_", n, 5000);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  // The first n jobs start; job 0 is waited for and its place refilled with job n;
  // then the entry without a process comes first, fails, and nothing else starts.
  std::set<std::string> expected = {base + "\\recomp\\runtime\\first.cpp"};
  for (int i = 0; i + 2 <= n; ++i) {
    char name[32];
    snprintf(name, sizeof name, "wide_%03d.cpp", i);
    expected.insert(base + "\\recomp\\runtime\\" + name);
  }
  std::set<std::string> started;
  for (const ToolStart& start : compile_starts(base)) started.insert(compiled_source(start));
  EXPECT_EQ(started, expected);
  EXPECT_EQ(compile_starts(base).size(), static_cast<std::size_t>(n));
  EXPECT_TRUE(every_tool_ended(base));
  const std::size_t total = 11 + n;
  EXPECT_NE(build_log(base).find(summary(n + 1, total)), std::string::npos);
  EXPECT_TRUE(on_screen(run, counter(n + 1, total))) << run.screen;
  EXPECT_EQ(folder_names(base + "\\build\\obj").size(), static_cast<std::size_t>(n + 2))
      << "n objects, 1.log and the record of the jobs that ended";
  EXPECT_TRUE(path_exists(base + "\\build\\obj\\1.log"));
}

TEST(ParallelCompile, ThreeHundredQuickJobsEachCompiledOnceAndLinkedInCompileOrder) {
  const std::string base = make_install_folder("many jobs");
  place_game_binary(base);
  const int n = compilers_here();
  add_runtime_sources(base, "many_", 300, 100);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  const std::size_t total = 310;
  const std::vector<ToolStart> starts = compile_starts(base);
  std::set<std::string> sources;
  for (const ToolStart& start : starts) sources.insert(compiled_source(start));
  EXPECT_EQ(starts.size(), total);
  EXPECT_EQ(sources.size(), total) << "no job started twice";
  EXPECT_LE(most_tools_at_once(base), n);
  const std::string log = build_log(base);
  EXPECT_NE(log.find(files_line(total, n)), std::string::npos);
  EXPECT_NE(log.find(summary(total, total)), std::string::npos);
  EXPECT_TRUE(on_screen(run, counter(total, total))) << run.screen;

  // The link names every object in compile order: largest source first, then the
  // equal-sized ones in their gathering order.
  const ToolStart link = link_start(base);
  const std::string obj = base + "\\build\\obj\\";
  std::vector<std::string> objects = {obj + "utf8_res.o", obj + "lifted_a.o", obj + "core.o", obj + "gfx.o",
                                      obj + "PVRTDecompress.o", obj + "lifted_b.o", obj + "stb_vorbis_impl.o",
                                      obj + "miniz.o", obj + "bindings.o", obj + "audio.o", obj + "import_stubs.o"};
  for (int i = 0; i < 300; ++i) {
    char name[32];
    snprintf(name, sizeof name, "many_%03d.o", i);
    objects.push_back(obj + name);
  }
  ASSERT_GE(link.args.size(), 2 + objects.size());
  EXPECT_EQ(std::vector<std::string>(link.args.begin() + 2, link.args.begin() + 2 + objects.size()), objects);
}

}  // namespace
