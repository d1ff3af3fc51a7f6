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
#include "platform/window_calls.h"
#include "reporting/messages.h"
#include "reporting/report.h"
#include "tests/harness/harness.h"
#include "tests/harness/host_shell.h"
#include "tests/harness/power_loss.h"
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

// The start with "--first" built the game once, in its console, and started
// the one game, with its own arguments.
void expect_the_first_start_alone_built_and_started_the_game(const std::string& base, const LauncherRun& first_run) {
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
  expect_the_first_start_alone_built_and_started_the_game(base, first_run);
}

INSTANTIATE_TEST_SUITE_P(Launcher, StartedTwice, testing::Values(0u, 100u, 500u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return std::to_string(info.param) + "msApart";
                         });

// A moment at the end of a first launch, when the game is built but not yet started.
struct LateMoment {
  const char* name;
  bool (*reached)(const std::string& base);
};

void PrintTo(const LateMoment& c, std::ostream* out) { *out << c.name; }

bool stamp_written(const std::string& base) {
  // Whole: the version, a blank, the 40 digits of the digest and the line end.
  return read_bytes(base + "\\build\\stamp.txt").size() >= 45;
}

// The log is closed before the pause, its last line written.
bool pausing_after_done(const std::string& base) { return ends_with(build_log(base), " s. Starting the game...\r\n"); }

class StartedTwiceAtTheEnd : public testing::TestWithParam<LateMoment> {};

TEST_P(StartedTwiceAtTheEnd, TheSecondStartGivesWayAndOneGameStarts) {
  const std::string base = make_install_folder(std::string("twice ") + GetParam().name + " ü");
  place_game_binary(base);
  LauncherStart first = start_launcher(base, {"--first"});
  bool reached = false;
  for (int waited = 0; !(reached = GetParam().reached(base)) && waited < 60000; waited += 2) Sleep(2);
  LauncherStart second = start_launcher(base, {"--second"});
  const bool second_quick = launcher_ended_within(second, 1000);
  const LauncherRun second_run = finish_launcher(second);
  const LauncherRun first_run = finish_launcher(first);
  ASSERT_TRUE(reached) << build_log(base);
  EXPECT_TRUE(second_quick);
  EXPECT_EQ(second_run.exit_code, 0);
  EXPECT_FALSE(second_run.console_seen) << second_run.screen;
  EXPECT_FALSE(second_run.box_seen) << second_run.box_text;
  expect_the_first_start_alone_built_and_started_the_game(base, first_run);
}

INSTANTIATE_TEST_SUITE_P(Launcher, StartedTwiceAtTheEnd,
                         testing::Values(LateMoment{"JustAfterTheStamp", stamp_written},
                                         LateMoment{"InThePauseAfterDone", pausing_after_done}),
                         [](const testing::TestParamInfo<LateMoment>& info) { return std::string(info.param.name); });

// A second start that looked while the first one built, and got the lock only
// after the first had started the game, finds the build current: it starts the
// game at once, with no console and no second build.
TEST(LockTakenLate, TheStartThatGetsItAfterTheBuildStartsTheGameAtOnce) {
  const std::string base = slow_first_launch("lock taken late \xC3\xBC");
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\late_lock_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  LauncherStart first = start_launcher(base, {"--first"});
  ASSERT_TRUE(wait_for_tool(base));
  LauncherStart second = start_launcher(base, {"--late"});
  bool looked = false;
  for (int waited = 0; !(looked = path_exists(base + "\\looked.txt")) && waited < 60000; waited += 10) Sleep(10);
  const bool looked_while_building = game_starts(base).empty() && !launcher_ended_within(first, 0);
  const LauncherRun first_run = finish_launcher(first);
  ASSERT_TRUE(looked);
  EXPECT_TRUE(looked_while_building) << "the second start looked only after the first had built";
  expect_the_first_start_alone_built_and_started_the_game(base, first_run);
  const std::size_t tools_of_the_build = tool_starts(base).size();
  write_bytes(base + "\\take-the-lock.txt", "");
  const LauncherRun second_run = finish_launcher(second);
  // The second game's own record of its start comes a moment after the launcher's end.
  for (int waited = 0; game_starts(base).size() < 2 && waited < 15000; waited += 20) Sleep(20);

  EXPECT_EQ(second_run.exit_code, 0);
  EXPECT_FALSE(second_run.console_seen) << second_run.screen;
  EXPECT_FALSE(second_run.box_seen) << second_run.box_text;
  EXPECT_EQ(game_starts(base), (std::vector<std::string>{quoted_game(base) + " --first", quoted_game(base) + " --late"}));
  expect_one_whole_log(base);
  EXPECT_EQ(tool_starts(base).size(), tools_of_the_build) << "the second start built again";
}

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
  // Held open here, as by a later start that looks at it or by a virus
  // scanner, the lock file outlives its holder; the lock must not.
  HANDLE lock = CreateFileA(setup_lock_path(base).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  end_launcher(first);
  finish_launcher(first);
  set_script(base, {});
  const LauncherRun second = run_launcher(base, {"--second"});
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
  ASSERT_TRUE(building);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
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

std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('\\')); }

// Presses OK in every box titled as the launcher's that a process other than
// pid shows: one that no watcher holds would wait for the player for ever.
void press_ok_in_stray_boxes(unsigned long pid) {
  EnumWindows(
      [](HWND window, LPARAM watched) -> BOOL {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char cls[64] = {}, title[64] = {};
        GetClassNameA(window, cls, sizeof cls);
        GetWindowTextA(window, title, sizeof title);
        if (owner != static_cast<DWORD>(watched) && std::string(cls) == "#32770" &&
            std::string(title) == "Vorn Ruckwall") {
          PostMessageA(window, WM_COMMAND, IDOK, 0);
        }
        return TRUE;
      },
      static_cast<LPARAM>(pid));
}

// The link to the folder above the install folder base, made on the host: the
// same folder, spelled otherwise.
std::string link_above(const std::string& base) {
  return host_path(parent_of(parent_of(base))) + "/spelled twice link ü";
}

// Starts a shell script on the host. A host program runs detached, with no
// handle to wait on: the script's last exit code goes into code_file.
bool start_host_script(const std::string& script, const std::string& code_file) {
  DeleteFileA(code_file.c_str());
  return start_on_host(script + "; echo $? >'" + host_path(code_file) + "'");
}

// Starts base's launcher by its host path through link_above(base), as
// `wine /host/path/VornRuckwall.exe` does, after making the link; its exit code
// goes into code_file.
bool start_through_link(const std::string& base, const std::string& tail, const std::string& code_file) {
  const std::string folder = base.substr(base.rfind('\\') + 1);
  return start_host_script("ln -sfn '" + host_path(parent_of(base)) + "' '" + link_above(base) + "' && wine '" +
                               link_above(base) + "/" + folder + "/VornRuckwall.exe' " + tail +
                               " </dev/null >/dev/null 2>&1",
                           code_file);
}

// The exit code that start_host_script wrote, as text; empty when none came
// within 30 s (a box waits for the player, so a start that shows one never ends).
std::string host_script_exit_code(const std::string& code_file) {
  std::string code;
  for (int waited = 0; (code = read_bytes(code_file)).empty() && waited < 30000; waited += 50) Sleep(50);
  return code;
}

TEST(StartedTwice, ThroughALinkToAFolderAboveItTheFolderIsStillBuiltOnce) {
  const std::string base = make_install_folder("spelled twice ü\\game ü");
  place_game_binary(base);
  // The first step waits until the second start has ended, however long Wine takes to start it.
  set_script(base, {"python.exe\temit.py\tawait=link-second-ended\twrite=build\\gen\\lifted_a.cpp:3000"
                    "\twrite=build\\gen\\lifted_b.cpp:1000"});
  HANDLE second_ended = CreateEventA(nullptr, TRUE, FALSE, "vorn-harness-link-second-ended");
  ResetEvent(second_ended);
  const std::string code_file = base + ".second-exit-code";

  LauncherStart first = start_launcher(base, {"--first"});
  const bool building = wait_for_tool(base);
  const bool started = building && start_through_link(base, "--second", code_file);
  const std::string second_code = started ? host_script_exit_code(code_file) : "";
  press_ok_in_stray_boxes(first.pid);
  SetEvent(second_ended);
  const LauncherRun first_run = finish_launcher(first);
  CloseHandle(second_ended);
  ASSERT_TRUE(building);
  ASSERT_TRUE(started);
  EXPECT_EQ(second_code, "0\n") << "a box holds the second start, or it failed";
  expect_the_first_start_alone_built_and_started_the_game(base, first_run);

  // The link is another spelling to the launcher: a later start through it
  // names the game by the link.
  ASSERT_TRUE(start_through_link(base, "--later", code_file));
  EXPECT_EQ(host_script_exit_code(code_file), "0\n");
  const std::string through_link = windows_path(link_above(base) + "/game ü");
  ASSERT_FALSE(through_link.empty());
  for (int waited = 0; game_starts(base).size() < 2 && waited < 15000; waited += 20) Sleep(20);
  EXPECT_EQ(game_starts(base), (std::vector<std::string>{quoted_game(base) + " --first",
                                                         quoted_game(through_link) + " --later"}));
}

// ---- A lock file that another program holds.

// A program that holds base's lock file without sharing, as a backup or sync
// tool may hold it; the caller closes it.
HANDLE hold_lock_file(const std::string& base) {
  return CreateFileA(setup_lock_path(base).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Such a program holds build\setup.lock for the whole start. No start can hold
// the lock then, so a built game starts at once. A start that would build
// waits for the file as for a held log, and then builds nothing: its box names
// the file.
TEST(LockFileHeldByAnotherProgram, ABuiltGameStartsAndABuildSaysWhichFileIsHeld) {
  for (const bool built : {true, false}) {
    SCOPED_TRACE(built ? "built" : "first launch");
    const std::string base = make_install_folder(std::string("lock file unshared, ") + (built ? "built" : "first") +
                                                 " \xC3\xBC");
    if (built) {
      place_built_game(base);
    } else {
      place_game_binary(base);
      make_dirs(base + "\\build");
    }
    HANDLE other = hold_lock_file(base);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const ULONGLONG before = GetTickCount64();
    const LauncherRun run = run_launcher(base, {"--held"});
    const ULONGLONG took = GetTickCount64() - before;
    CloseHandle(other);
    EXPECT_FALSE(run.console_seen) << run.screen;
    if (built) {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_FALSE(run.box_seen) << run.box_text;
      ASSERT_TRUE(wait_for_game(base).started);
      EXPECT_EQ(game_starts(base), std::vector<std::string>{quoted_game(base) + " --held"});
      continue;
    }
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.box_text, formatted(kLockFileHeld, setup_lock_path(base).c_str()));
    EXPECT_GE(took, kHeldFileWaitMs);
    EXPECT_TRUE(tool_starts(base).empty());
    EXPECT_FALSE(path_exists(base + "\\build\\build_log.txt"));
    EXPECT_FALSE(wait_for_game(base, 0).started);
  }
}

// The recompiler runs of base's journal that began with emit.py.
std::size_t emit_starts(const std::string& base) {
  std::size_t runs = 0;
  for (const ToolStart& tool : tool_starts(base)) {
    for (const std::string& arg : tool.args) runs += tool.tool == "python.exe" && ends_with(arg, "\\emit.py");
  }
  return runs;
}

// A start that cannot open the lock file past the wait does not build: once
// the program lets go, a later start takes the lock and builds, and would
// build beside it.
TEST(LockFileHeldByAnotherProgram, TwoStartsNeverBuildAtOnce) {
  const std::string base = make_install_folder("lock file unshared, twice \xC3\xBC");
  place_game_binary(base);
  make_dirs(base + "\\build");
  // A build's first step runs until the test has counted the builds under way.
  set_script(base, {"python.exe\temit.py\tawait=lock-file-counted\twrite=build\\gen\\lifted_a.cpp:3000"
                    "\twrite=build\\gen\\lifted_b.cpp:1000"});
  HANDLE counted = CreateEventA(nullptr, TRUE, FALSE, "vorn-harness-lock-file-counted");
  ResetEvent(counted);
  HANDLE other = hold_lock_file(base);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  LauncherStart first = start_launcher(base, {"--first"});
  // Past its wait for the file, the first start builds or has ended.
  bool first_past_wait = false;
  for (int waited = 0; !(first_past_wait = emit_starts(base) > 0 || launcher_ended_within(first, 0)) && waited < 30000;
       waited += 20) {
    Sleep(20);
  }
  CloseHandle(other);
  const std::size_t before_second = emit_starts(base);
  LauncherStart second = start_launcher(base, {"--second"});
  bool second_builds = false;
  for (int waited = 0; !(second_builds = emit_starts(base) > before_second) && waited < 30000; waited += 20) Sleep(20);
  // No build gets past its first step until now: each one under way has started it.
  const std::size_t builds_at_once = emit_starts(base);
  SetEvent(counted);
  const LauncherRun second_run = finish_launcher(second);
  const LauncherRun first_run = finish_launcher(first);
  CloseHandle(counted);

  ASSERT_TRUE(first_past_wait);
  ASSERT_TRUE(second_builds);
  EXPECT_EQ(builds_at_once, 1u);
  EXPECT_EQ(first_run.exit_code, 1);
  EXPECT_EQ(first_run.box_text, formatted(kLockFileHeld, setup_lock_path(base).c_str()));
  EXPECT_EQ(second_run.exit_code, 0) << second_run.screen;
  EXPECT_TRUE(second_run.console_seen);
  ASSERT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(game_starts(base), std::vector<std::string>{quoted_game(base) + " --second"});
  expect_one_whole_log(base);
}

// ---- A lock file that Windows refuses as Wine does not.

// base with the launcher whose lock file is refused as refuse-lock.txt says.
void refuse_lock(const std::string& base, const std::string& refusal) {
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\refused_lock_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  write_bytes(base + "\\refuse-lock.txt", refusal);
}

// A lock file that this start may read but not write, as an elevated start
// leaves it in a folder where a normal start may not write, still locks: the
// first start builds, a second one gives way.
TEST(LockFileRefused, ALockFileThatMayOnlyBeReadStillKeepsASecondStartOut) {
  const std::string base = slow_first_launch("lock file read only \xC3\xBC");
  refuse_lock(base, "write");
  write_bytes(setup_lock_path(base), "");
  LauncherStart first = start_launcher(base, {"--first"});
  const bool building = wait_for_tool(base);
  LauncherStart second = start_launcher(base, {"--second"});
  const bool second_quick = launcher_ended_within(second, 1000);
  const LauncherRun second_run = finish_launcher(second);
  const LauncherRun first_run = finish_launcher(first);
  ASSERT_TRUE(building);
  EXPECT_TRUE(second_quick);
  EXPECT_EQ(second_run.exit_code, 0);
  EXPECT_FALSE(second_run.console_seen) << second_run.screen;
  EXPECT_FALSE(second_run.box_seen) << second_run.box_text;
  expect_the_first_start_alone_built_and_started_the_game(base, first_run);
}

// On a file system without byte-range locks no start can hold the lock: a
// first launch builds and starts the game, without a word about the lock.
TEST(LockFileRefused, WithoutByteRangeLocksAFirstLaunchBuilds) {
  const std::string base = make_install_folder("lock without byte locks \xC3\xBC");
  place_game_binary(base);
  refuse_lock(base, "byte-locks");
  const LauncherRun run = run_launcher(base, {"--first"});
  expect_the_first_start_alone_built_and_started_the_game(base, run);
}

// build\ on a read-only mount, with the lock file in it, as in a folder where
// the player may not write (a read-only mount stops root too): the lock file
// can be opened for reading only. A built game starts at once; a forced build
// does not end silently either: its one box says that the folder may not be written.
TEST(LockFileOnAReadOnlyMount, ABuiltGameStartsAndABuildSaysWhyItCannot) {
  const std::string base = make_install_folder("lock read-only mount \xC3\xBC");
  place_built_game(base);
  write_bytes(setup_lock_path(base), "");
  const std::string build = host_path(base + "\\build");
  const int mounted = run_on_host("mount --bind '" + build + "' '" + build + "' && mount -o remount,bind,ro '" + build + "'");
  LauncherRun fast, forced;
  GameStart game;
  if (mounted == 0) {
    fast = run_launcher(base, {"--fast"});
    game = wait_for_game(base);
    forced = run_launcher(base, {"--rebuild"});
  }
  // Undone whatever happened, so that the folder can go.
  run_on_host("umount -l '" + build + "'");
  ASSERT_EQ(mounted, 0) << "no read-only mount could be made";
  EXPECT_EQ(fast.exit_code, 0);
  EXPECT_FALSE(fast.console_seen) << fast.screen;
  EXPECT_FALSE(fast.box_seen) << fast.box_text;
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " --fast");
  EXPECT_EQ(forced.exit_code, 1) << forced.screen;
  EXPECT_FALSE(forced.console_seen) << forced.screen;
  EXPECT_TRUE(forced.box_seen) << "the build ended without a word";
  EXPECT_EQ(forced.box_text, formatted(kFolderNotWritable, base.c_str()));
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
  // A test-only build of the launcher in the real one's place, and the limits
  // of the job it runs in; none: the launcher itself.
  const char* launcher = nullptr;
  unsigned long job_limits = 0;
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
  if (c.launcher) {
    ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\" + c.launcher).c_str(), (base + "\\VornRuckwall.exe").c_str(),
                          FALSE));
  }
  place_game_binary(base);
  set_script(base, {kHeldCompilers});
  RunOptions options;
  options.tail = "--first";
  options.in_job = c.in_job;
  options.job_limits = c.job_limits;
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
  end_wine_leftovers_in(base);
  ASSERT_TRUE(compiling);
  ASSERT_TRUE(acted);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(left.empty()) << pids(left);

  set_script(base, {});
  options.tail = "--second";
  const LauncherRun second = run_launcher(base, options);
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
        Interruption{"EndedFromOutsideInAJob", true, end_from_outside},
        // Windows 7: the launcher's own join refused, in a job that lets children
        // break away, so each tool is created out of it, suspended, put into the
        // tools' job and resumed.
        Interruption{"EndedFromOutsideWithoutNestedJobs", true, end_from_outside, "refused_join_launcher.exe",
                     JOB_OBJECT_LIMIT_BREAKAWAY_OK}),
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

// A start of the game after a build that an antivirus refuses once with access
// denied is tried again as it was: still breaking away from the tools' job,
// which allows it, so the game plays on once the launcher has ended.
TEST(GameAfterABuild, AStartDeniedOnceIsTriedAgainAndStillBreaksAway) {
  const std::string base = make_install_folder("game denied once \xC3\xBC");
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\denied_once_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  place_built_game(base);
  const LauncherRun run = run_launcher(base, {"live-ms=" + std::to_string(kGameMs)});
  const bool ended_before_the_game = !path_exists(base + "\\game-ended.txt");
  const GameStart game = wait_for_game(base);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  ASSERT_TRUE(game.started);
  EXPECT_EQ(read_bytes(base + "\\game-start-flags.txt"), "breakaway\nbreakaway\n");
  EXPECT_FALSE(game.in_job) << "the game started inside the tools' job";
  EXPECT_TRUE(ended_before_the_game) << "the launcher waited for the game";
  EXPECT_TRUE(game_ended_within(base, kGameMs + 10000)) << "the game was ended with the launcher";
}

}  // namespace
