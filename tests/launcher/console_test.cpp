// The setup console: refused as Wine refuses it now and then (a stand-in for
// AllocConsole), and refused for real, with Wine's console host turned off.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <map>

#include "launcher/setup_lock.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/launcher/launcher_checks.h"

namespace {

// The box of a start that could have no console, with the Windows error it names.
std::string setup_window_box(unsigned long error) {
  return "Vorn Ruckwall could not open its setup window (Windows error " + std::to_string(error) +
         "), so it has not built the game.\n\n"
         "Nothing was changed. Close some programs or restart the computer, and start the game again.";
}

// Every file below base with its bytes, but for the files a start may write
// before its console: the setup lock, and the stand-in's count of its calls.
std::map<std::string, std::string> game_files(const std::string& base) {
  std::map<std::string, std::string> files;
  for (const std::string& name : tree_names(base)) {
    if (name.back() == '\\' || name == "build\\setup.lock" || name == "console-calls.txt") continue;
    files[name] = read_bytes(base + "\\" + name);
  }
  return files;
}

// The names of the files that differ between two looks, one a line.
std::string changed_files(const std::map<std::string, std::string>& before,
                          const std::map<std::string, std::string>& after) {
  std::string changed;
  for (const auto& [name, bytes] : before) {
    const auto now = after.find(name);
    if (now == after.end()) changed += name + " (gone)\n";
    else if (now->second != bytes) changed += name + " (changed)\n";
  }
  for (const auto& [name, bytes] : after) {
    if (!before.count(name)) changed += name + " (new)\n";
  }
  return changed;
}

// A built game with an .ipa beside it, forced to build again: everything a
// build would touch is there to be touched.
std::string built_install(const std::string& name) {
  const std::string base = make_install_folder(name);
  place_built_game(base);
  write_bytes(base + "\\Vorn Ruckwall 1.0.ipa", "the player's own archive");
  return base;
}

// base with the launcher whose AllocConsole and reopen answer as refuse-console.txt says.
void refuse_console(const std::string& base, const std::string& refusal) {
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\refused_console_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  write_bytes(base + "\\refuse-console.txt", refusal);
}

std::size_t alloc_console_calls(const std::string& base) {
  return count_of(read_bytes(base + "\\console-calls.txt"), "AllocConsole\n");
}

// A start with no console: its box, nothing built, nothing of the game changed, exit code 1.
void expect_no_setup(const LauncherRun& run, const std::string& base,
                     const std::map<std::string, std::string>& files_before, unsigned long error) {
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_title, kPlayerBoxTitle);
  EXPECT_EQ(run.box_text, setup_window_box(error));
  EXPECT_EQ(run.box_icon, "error") << run.box_icon_figures;
  // A console that was had for a moment, before its output was refused, may
  // be seen: its screen is blank, as the watcher reads an empty one.
  EXPECT_EQ(run.screen.find_first_not_of('\n'), std::string::npos) << "something reached a console: " << run.screen;
  EXPECT_TRUE(tool_starts(base).empty()) << "a tool was started";
  EXPECT_FALSE(wait_for_game(base, 500).started);
  EXPECT_EQ(changed_files(files_before, game_files(base)), "") << "files changed";
  EXPECT_FALSE(path_exists(base + "\\build\\build_log.txt")) << "no build, no log";
  // The record in the lock tells a look from outside how the console went.
  const SetupWindows told = read_setup_windows(base);
  EXPECT_EQ(told.console, 0u);
  EXPECT_EQ(told.console_error, error);
}

}  // namespace

// Wine's start error once, as a console host dies before it runs now and then:
// the next attempt gets the console, and the build runs in it as always.
TEST(SetupConsole, RefusedOnceWithWinesStartErrorTheBuildRunsInTheNextOne) {
  const std::string base = make_install_folder("console refused once \xC3\xBC");
  place_game_binary(base);
  refuse_console(base, "once");
  const LauncherRun run = run_launcher(base, {"--first"});
  EXPECT_EQ(run.exit_code, 0) << build_log(base);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_TRUE(run.console_seen);
  EXPECT_EQ(run.console_title, kSetupTitle);
  EXPECT_TRUE(on_screen(run, "Vorn Ruckwall recomp 1.0 - building the game from your copy")) << run.screen;
  EXPECT_TRUE(begins_with(build_log(base), with_crlf(kBannerText))) << build_log(base);
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), current_stamp_prefix() + "\r\n");
  EXPECT_FALSE(tool_starts(base).empty());
  EXPECT_EQ(alloc_console_calls(base), 2u);
  const GameStart game = wait_for_game(base);
  EXPECT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " --first");
  const SetupWindows told = read_setup_windows(base);
  EXPECT_NE(told.console, 0u);
  EXPECT_EQ(told.console_attempts, 2u);
  EXPECT_EQ(told.console_error, static_cast<DWORD>(ERROR_INTERNAL_ERROR)) << "the refusal that was retried";
}

struct RefusalCase {
  const char* name;
  const char* refusal;          // as refused_console_launcher reads it
  std::size_t calls;            // the AllocConsole calls the start makes
  unsigned long error;          // the error its box names
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SetupConsoleRefused : public testing::TestWithParam<RefusalCase> {};

TEST_P(SetupConsoleRefused, TheBoxSaysSoAndNothingIsBuiltOrChanged) {
  const RefusalCase& c = GetParam();
  const std::string base = built_install(std::string("console refused ") + c.name + " \xC3\xBC");
  refuse_console(base, c.refusal);
  const std::map<std::string, std::string> before = game_files(base);
  const LauncherRun run = run_launcher(base, {"--rebuild"});
  expect_no_setup(run, base, before, c.error);
  EXPECT_EQ(alloc_console_calls(base), c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, SetupConsoleRefused,
    testing::Values(
        // Wine's start error every time: the attempts of every process start, then the box.
        RefusalCase{"every_time_with_the_start_error", "always", 4, ERROR_INTERNAL_ERROR},
        // An error that no retry changes: one attempt.
        RefusalCase{"with_access_denied", "denied", 1, ERROR_ACCESS_DENIED},
        // A console, but its output cannot be opened: the same box, and the console is let go.
        RefusalCase{"conout_cannot_be_opened", "conout", 1, ERROR_INVALID_HANDLE}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// For real: the launcher itself, started as `wine VornRuckwall.exe` is with
// Wine's console host turned off for it, gets no console from AllocConsole.
// The box, and no compiler.
TEST(SetupConsole, WithWinesConsoleHostTurnedOffTheLauncherShowsTheBoxAndCompilesNothing) {
  const std::string base = built_install("console host off \xC3\xBC");
  const std::map<std::string, std::string> before = game_files(base);
  const char* overrides = std::getenv("WINEDLLOVERRIDES");
  LauncherStart start = start_launcher_from_host(
      base, "WINEDLLOVERRIDES='" + std::string(overrides ? overrides : "") + ";conhost.exe=d'", "--rebuild");
  ASSERT_NE(start.process, nullptr) << "the launcher did not start";
  const LauncherRun run = finish_launcher(start);
  const SetupWindows told = read_setup_windows(base);
  EXPECT_NE(told.console_error, 0u);
  expect_no_setup(run, base, before, told.console_error);
}
