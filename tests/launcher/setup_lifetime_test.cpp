// A first launch that a player starts twice, or interrupts: one build per
// install folder at a time; and with the console closed, Ctrl+C pressed in it,
// or the launcher ended from outside while the compilers run, the launcher
// ends, no compiler outlives it, and the next start builds the game. The game
// it starts outlives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "launcher/setup_lock.h"
#include "pipeline/parallel_compile.h"
#include "platform/files.h"
#include "platform/process_box.h"
#include "tests/harness/harness.h"
#include "tests/launcher/launcher_checks.h"

namespace {

// ---- Started twice.

// The first step holds the build long enough for a second start to come in
// while it runs, however slowly the machine starts processes.
const char kSlowFirstStep[] = "python.exe\temit.py\tsleep=1500\twrite=build\\gen\\lifted_a.cpp:3000"
                              "\twrite=build\\gen\\lifted_b.cpp:1000";

// An install folder named name for a first launch with the slow first step.
std::string slow_first_launch(const std::string& name) {
  const std::string base = make_install_folder(name);
  place_game_binary(base);
  set_script(base, {kSlowFirstStep});
  return base;
}

// Whether a tool has started in base within the time-out.
bool wait_for_tool(const std::string& base) {
  for (int waited = 0; waited < 20000; waited += 20) {
    if (!tool_starts(base).empty()) return true;
    Sleep(20);
  }
  return false;
}

// One build's whole log: one banner at its start, one of each step, and the last line of a build.
void expect_one_whole_log(const std::string& base) {
  const std::string log = build_log(base);
  EXPECT_TRUE(begins_with(log, with_crlf(kBannerText))) << log;
  EXPECT_EQ(count_of(log, "Vorn Ruckwall recomp"), 1u) << log;
  for (const char* step : {"Step 1/5", "Step 2/5", "Step 3/5", "Step 4/5", "Step 5/5"}) {
    EXPECT_EQ(count_of(log, step), 1u) << step << "\n" << log;
  }
  EXPECT_TRUE(ends_with(log, " s. Starting the game...\r\n")) << log;
}

// A window of the test's own in front, as the desktop or a browser is when the
// player double-clicks the icon once more.
HWND window_in_front() {
  HWND window = CreateWindowExA(0, "STATIC", "in front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  SetForegroundWindow(window);
  return window;
}

// A window as a failure names it: class, title and the process it belongs to.
std::string window_name(HWND window) {
  char cls[64] = {}, title[256] = {};
  GetClassNameA(window, cls, sizeof cls);
  GetWindowTextA(window, title, sizeof title);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return std::string(cls) + " \"" + title + "\" of process " + std::to_string(pid);
}

class StartedTwice : public testing::TestWithParam<unsigned> {};

TEST_P(StartedTwice, TheSecondStartLeavesTheBuildToTheFirst) {
  const unsigned apart_ms = GetParam();
  const std::string base = slow_first_launch("twice " + std::to_string(apart_ms) + " ms ü");
  LauncherStart first = start_launcher(base, {"--first"});
  Sleep(apart_ms);
  LauncherStart second = start_launcher(base, {"--second"});
  const bool second_quick = launcher_ended_within(second, 1000);
  const LauncherRun second_run = finish_launcher(second);
  const LauncherRun first_run = finish_launcher(first);

  EXPECT_TRUE(second_quick);
  EXPECT_EQ(second_run.exit_code, 0);
  EXPECT_FALSE(second_run.console_seen) << second_run.screen;
  EXPECT_FALSE(second_run.box_seen) << second_run.box_text;
  EXPECT_EQ(first_run.exit_code, 0) << first_run.screen;
  EXPECT_TRUE(first_run.console_seen);
  EXPECT_FALSE(first_run.box_seen) << first_run.box_text;
  ASSERT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(game_starts(base), std::vector<std::string>{quoted_game(base) + " --first"});
  std::size_t recompiler_runs = 0;
  for (const ToolStart& tool : tool_starts(base)) recompiler_runs += tool.tool == "python.exe";
  EXPECT_EQ(recompiler_runs, 2u) << "emit.py and gen_bindings.py, once each";
  expect_one_whole_log(base);
}

INSTANTIATE_TEST_SUITE_P(Launcher, StartedTwice, testing::Values(0u, 100u, 500u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return std::to_string(info.param) + "msApart";
                         });

// What is in front once a second start of base has ended, after a window of
// the test's own was: null when that window was not in front to begin with,
// or when the second start took longer than 1 s. Under Wine a window of
// another process comes to the front through a message to its thread, a
// moment after the call: so a moment is allowed.
HWND in_front_after_second_start(const std::string& base) {
  HWND other = window_in_front();
  const bool other_in_front = GetForegroundWindow() == other;
  LauncherStart second = start_launcher(base, {"--second"});
  const bool second_quick = launcher_ended_within(second, 1000);
  HWND in_front = GetForegroundWindow();
  // No window is in front at all while the change is under way (Wine 10).
  for (int waited = 0; (in_front == other || !in_front) && waited < 1000; waited += 20) {
    Sleep(20);
    in_front = GetForegroundWindow();
  }
  const LauncherRun second_run = finish_launcher(second);
  DestroyWindow(other);
  EXPECT_TRUE(other_in_front);
  EXPECT_TRUE(second_quick);
  EXPECT_EQ(second_run.exit_code, 0);
  EXPECT_FALSE(second_run.console_seen);
  return other_in_front && second_quick ? in_front : nullptr;
}

TEST(StartedTwice, TheSecondStartBringsTheSetupConsoleToTheFront) {
  const std::string base = slow_first_launch("twice in front ü");
  LauncherStart first = start_launcher(base, {"--first"});
  // The build's first tool runs once its console is there.
  const bool building = wait_for_tool(base);
  const HWND in_front = building ? in_front_after_second_start(base) : nullptr;
  const LauncherRun first_run = finish_launcher(first);
  ASSERT_TRUE(building);
  ASSERT_NE(first_run.console_window, 0u);
  EXPECT_EQ(reinterpret_cast<unsigned long long>(in_front), first_run.console_window) << window_name(in_front);
}

TEST(StartedTwice, TheSecondStartBringsTheSetupBoxToTheFront) {
  const std::string base = make_install_folder("twice box in front ü");  // no game data: a box
  RunOptions options;
  options.box_open_ms = 5000;
  LauncherStart first = start_launcher(base, options);
  HWND box = nullptr;
  for (int waited = 0; !(box = visible_box_of(first.pid)) && waited < 20000; waited += 20) Sleep(20);
  const HWND in_front = box ? in_front_after_second_start(base) : nullptr;
  const LauncherRun first_run = finish_launcher(first);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(in_front, box) << window_name(in_front);
  EXPECT_EQ(first_run.box_text, failure_box(base, kNoGameDataMessage));
}

TEST(StartedTwice, ALockThatAnEndedStartLeftAbandonedIsTakenByTheNextStart) {
  const std::string base = slow_first_launch("abandoned lock ü");
  LauncherStart first = start_launcher(base, {"--first"});
  const bool building = wait_for_tool(base);
  // Held open here, as by a start that has not yet ended, the lock outlives
  // its holder: abandoned, not gone.
  HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, setup_lock_name(base).c_str());
  end_launcher(first);
  finish_launcher(first);
  set_script(base, {});
  const LauncherRun second = run_launcher(base, {"--second"});
  if (lock) CloseHandle(lock);
  ASSERT_TRUE(building);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(second.exit_code, 0) << second.screen;
  EXPECT_TRUE(second.console_seen);
  ASSERT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(game_starts(base), std::vector<std::string>{quoted_game(base) + " --second"});
  expect_one_whole_log(base);
}

TEST(StartedTwice, TwoInstallFoldersBuildSideBySide) {
  const std::string one = slow_first_launch("side one ü");
  const std::string other = slow_first_launch("side other ü");
  LauncherStart first = start_launcher(one, {"--one"});
  LauncherStart second = start_launcher(other, {"--other"});
  // The other folder's build has begun while the first one's still runs.
  const bool side_by_side = wait_for_tool(other) && !launcher_ended_within(first, 0);
  const LauncherRun other_run = finish_launcher(second);
  const LauncherRun one_run = finish_launcher(first);
  EXPECT_TRUE(side_by_side);
  EXPECT_EQ(one_run.exit_code, 0) << one_run.screen;
  EXPECT_EQ(other_run.exit_code, 0) << other_run.screen;
  EXPECT_TRUE(one_run.console_seen);
  EXPECT_TRUE(other_run.console_seen);
  ASSERT_TRUE(wait_for_game(one).started);
  ASSERT_TRUE(wait_for_game(other).started);
  EXPECT_EQ(game_starts(one), std::vector<std::string>{quoted_game(one) + " --one"});
  EXPECT_EQ(game_starts(other), std::vector<std::string>{quoted_game(other) + " --other"});
  expect_one_whole_log(one);
  expect_one_whole_log(other);
}

// ---- Interrupted.

// Every compile job stays running until the harness ends it or the test is over.
const char kHeldCompilers[] = "*\t-c \"\tsleep=60000";

int compilers_started(const std::string& base) {
  int started = 0;
  for (const ToolStart& tool : tool_starts(base)) {
    for (const std::string& arg : tool.args) started += arg == "-c";
  }
  return started;
}

// The compile jobs of the harness's kit: three runtime sources, the two lifted
// sources, the two binding sources and the three third-party sources.
constexpr int kCompileJobs = 10;

// The compilers the launcher starts at once before it waits for the first to end.
int first_wave() { return std::min(kCompileJobs, compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS))); }

// Whether at least count compilers have started within the time-out.
bool wait_for_compilers(const std::string& base, int count) {
  for (int waited = 0; waited < 60000; waited += 20) {
    if (compilers_started(base) >= count) return true;
    Sleep(20);
  }
  return false;
}

std::string pids(const std::vector<ToolStart>& tools) {
  std::string text;
  for (const ToolStart& tool : tools) text += tool.tool + " " + tool.pid + "; ";
  return text;
}

struct Interruption {
  const char* name;
  bool in_job;  // the launcher itself runs in a job, so its own job is one inside that
  std::function<bool(const LauncherStart& start)> act;
};

bool end_from_outside(const LauncherStart& start) {
  end_launcher(start);
  return true;
}

void PrintTo(const Interruption& c, std::ostream* out) { *out << c.name; }

class InterruptedSetup : public testing::TestWithParam<Interruption> {};

TEST_P(InterruptedSetup, EndsTheLauncherAndEveryCompilerAndTheNextStartBuilds) {
  const Interruption& c = GetParam();
  const std::string base = make_install_folder(std::string("interrupted ") + c.name + " ü");
  place_game_binary(base);
  set_script(base, {kHeldCompilers});
  RunOptions options;
  options.tail = "--first";
  options.in_job = c.in_job;
  LauncherStart first = start_launcher(base, options);
  ASSERT_TRUE(first.process);
  // All started, so the launcher waits for them: under Wine a launcher ended while it
  // starts a child leaves that child half made, holding the test runner's output.
  const bool compiling = wait_for_compilers(base, first_wave());
  const bool acted = compiling && c.act(first);
  const bool ended = acted && launcher_ended_within(first, 5000);
  const std::vector<ToolStart> left = tools_still_running(base, 1000);
  // Whatever the outcome, nothing of this start runs on into the next.
  end_launcher_and_tools(first, base);
  finish_launcher(first);
  ASSERT_TRUE(compiling);
  ASSERT_TRUE(acted);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(left.empty()) << pids(left);

  set_script(base, {});
  const LauncherRun second = run_launcher(base, {"--second"});
  EXPECT_EQ(second.exit_code, 0) << second.screen;
  EXPECT_FALSE(second.box_seen) << second.box_text;
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " --second");
  expect_one_whole_log(base);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, InterruptedSetup,
    testing::Values(
        Interruption{"ConsoleClosed", false,
                     [](const LauncherStart& s) { return act_on_console(s, ConsoleAction::close); }},
        Interruption{"CtrlC", false, [](const LauncherStart& s) { return act_on_console(s, ConsoleAction::ctrl_c); }},
        Interruption{"CtrlCTyped", false,
                     [](const LauncherStart& s) { return act_on_console(s, ConsoleAction::key_ctrl_c); }},
        Interruption{"EndedFromOutside", false, end_from_outside},
        Interruption{"EndedFromOutsideInAJob", true, end_from_outside}),
    [](const testing::TestParamInfo<Interruption>& info) { return std::string(info.param.name); });

// ---- The game outlives the launcher.

// How long the stand-in game plays: long enough that the launcher has ended
// well before, however slowly the machine runs.
constexpr unsigned kGameMs = 4000;

class GameAfterABuild : public testing::TestWithParam<bool> {};

// After a build whose tools ran in the launcher's job, the game plays on once
// the launcher has ended, and the launcher did not wait for it; started from a
// job of the harness's (which lets no child break away), too.
TEST_P(GameAfterABuild, PlaysOnAfterTheLauncherHasEnded) {
  const bool in_job = GetParam();
  const std::string base = make_install_folder(std::string("game lives ") + (in_job ? "in a job" : "alone") + " ü");
  place_game_binary(base);
  RunOptions options;
  options.tail = "live-ms=" + std::to_string(kGameMs);
  options.in_job = in_job;
  const LauncherRun run = run_launcher(base, options);
  const bool ended_before_the_game = !path_exists(base + "\\game-ended.txt");
  const GameStart game = wait_for_game(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_FALSE(run.box_seen) << run.box_text;
  ASSERT_TRUE(game.started);
  EXPECT_TRUE(ended_before_the_game) << "the launcher waited for the game";
  EXPECT_TRUE(game_ended_within(base, kGameMs + 10000)) << "the game was ended with the launcher";
  if (!in_job) {
    EXPECT_FALSE(game.in_job) << "the game started inside the tools' job";
  }
}

INSTANTIATE_TEST_SUITE_P(Launcher, GameAfterABuild, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "InAJob" : "Alone");
});

// Where the tools' job can neither let the game break away nor let go of it,
// the launcher waits for the game instead of ending it: the game plays to its
// end, and only then does the launcher end.
TEST(GameAfterABuild, TiedToTheJobIsWaitedForAndPlaysToItsEnd) {
  const std::string base = make_install_folder("game tied ü");
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\tie_kept_launcher.exe").c_str(), (base + "\\VornRuckwall.exe").c_str(),
                        FALSE));
  place_built_game(base);
  RunOptions options;
  options.tail = "live-ms=" + std::to_string(kGameMs);
  LauncherStart start = start_launcher(base, options);
  const GameStart game = wait_for_game(base);
  const bool waited = !launcher_ended_within(start, kGameMs / 2);
  const LauncherRun run = finish_launcher(start);
  const bool game_ended_first = path_exists(base + "\\game-ended.txt");
  ASSERT_TRUE(game.started);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_TRUE(waited) << "the launcher ended while the game it would end played";
  EXPECT_TRUE(game_ended_first) << "the game was ended with the launcher";
}

}  // namespace
