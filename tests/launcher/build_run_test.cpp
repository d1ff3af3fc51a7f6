// A build run as the player sees it: the console, the build log, the failure
// box, and what a successful build leaves in the install folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <regex>

#include "platform/files.h"
#include "platform/sha1.h"
#include "tests/harness/harness.h"
#include "tests/harness/ipa_writer.h"
#include "tests/launcher/launcher_checks.h"

namespace {

std::string log_path(const std::string& base) { return base + "\\build\\build_log.txt"; }

}  // namespace

// ---- Console and banner.

TEST(BuildConsole, ShowsTheBannerAndUtf8PathsUnderItsTitle) {
  // Extracting from an .ipa is the step whose lines carry a path.
  const std::string base = make_install_folder("console Jürgen Ω");
  const std::string ipa = base + "\\Vorn Ω ü.ipa";
  ASSERT_TRUE(write_ipa(ipa, game_entries()));
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.console_seen);
  EXPECT_EQ(run.console_title, kSetupTitle);
  EXPECT_TRUE(begins_with(run.screen, kBannerText + "Step 1/5: game data\n")) << run.screen;
  // The launcher's path is UTF-8 and the console's output code page too, so ü and Ω show as they are.
  EXPECT_TRUE(on_screen(run, "\n  extracting " + ipa + "\n")) << run.screen;
  EXPECT_TRUE(begins_with(build_log(base),
                          with_crlf(kBannerText + "Step 1/5: game data\n  extracting " + ipa + "\n")))
      << build_log(base);
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " ");
}

// ---- The failure report: box, console and log agree, and the log is complete.

struct FailureCase {
  const char* name;
  std::function<void(const std::string& base)> prepare;
  std::function<std::string(const std::string& base)> message;
  // What the console and the log show right before the error line (line feeds).
  std::function<std::string(const std::string& base)> before_error;
  // What the log alone holds before that.
  const char* log_only;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class FailureReport : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureReport, BoxNamesTheLogAndTheLogEndsWithTheError) {
  const FailureCase& c = GetParam();
  const std::string base = make_install_folder(std::string("failure ") + c.name + " ü");
  c.prepare(base);
  const std::string message = c.message(base);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_title, kPlayerBoxTitle);
  EXPECT_EQ(run.box_text, failure_box(base, message));
  EXPECT_TRUE(run.console_seen);
  EXPECT_EQ(run.console_title, kSetupTitle);
  // Behind the box the console still shows the error.
  EXPECT_TRUE(on_screen(run, c.before_error(base) + "\nERROR: " + message + "\n")) << run.screen;
  const std::string log = build_log(base);
  EXPECT_TRUE(begins_with(log, with_crlf(kBannerText))) << log;
  EXPECT_TRUE(ends_with(log, with_crlf(c.log_only + c.before_error(base) + "\nERROR: " + message + "\n"))) << log;
  EXPECT_FALSE(wait_for_game(base, 500).started);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, FailureReport,
    testing::Values(
        // Two lines; the log holds the banner, the step heading and the error, nothing else.
        FailureCase{"no_game_data", [](const std::string&) {},
                    [](const std::string&) { return kNoGameDataMessage; },
                    [](const std::string&) { return kBannerText + "Step 1/5: game data\n"; }, ""},
        FailureCase{"recompiler",
                    [](const std::string& b) {
                      place_game_binary(b);
                      set_script(b, {"python.exe\temit.py\tout=emit: bad opcode at 0x1000\\n\texit=2"});
                    },
                    [](const std::string&) { return std::string("recompiler (emit) failed."); },
                    [](const std::string&) {
                      return std::string("\n--- recompiler (emit) failed ---\nemit: bad opcode at 0x1000\n\n");
                    },
                    "emit: bad opcode at 0x1000\n"},
        // Several lines with empty ones among them.
        FailureCase{"other_version", [](const std::string& b) { place_game_binary(b, "another release"); },
                    [](const std::string& b) {
                      return "This copy of Vorn Ruckwall is not the supported version (iOS v1.0).\n\nvorn SHA-1: " +
                             sha1_file_hex(b + "\\vorn.app\\vorn") + "\nexpected:   " + kExpectedDigest +
                             "\n\nIf an older vorn.app folder is next to VornRuckwall.exe, delete it and try again.";
                    },
                    [](const std::string&) { return std::string("Step 2/5: checking game version\n"); }, ""}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(FailureReport, LogThatCannotBeOpenedLeavesTheConsoleAndTheBox) {
  const std::string base = make_install_folder("log blocked ü");
  make_dirs(log_path(base));  // a folder where the log file should be
  place_game_binary(base);
  set_script(base, {"python.exe\temit.py\texit=1"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  // No log could be opened, so the box names none.
  EXPECT_EQ(run.box_text, "recompiler (emit) failed.");
  // The run went on to step 3 with its output on the console.
  EXPECT_TRUE(begins_with(run.screen, kBannerText + "Step 1/5: game data\n  using existing vorn.app folder\n"
                                                    "Step 2/5: checking game version\n  Vorn Ruckwall v1.0 - OK\n"
                                                    "Step 3/5: recompiling the game code (ARM -> C++)\n"))
      << run.screen;
  EXPECT_TRUE(on_screen(run, "\nERROR: recompiler (emit) failed.\n")) << run.screen;
  EXPECT_TRUE(folder_names(log_path(base)).empty());
}

// A log left read-only (restored from a backup) or hidden is the launcher's own:
// the next build writes it anew, and the box names a log that tells this build.
// Windows opens neither for writing as it stands; Wine run by root opens both,
// so the log's attributes show that the launcher made it plain first.
TEST(FailureReport, ALogLeftReadOnlyOrHiddenIsWrittenAnew) {
  for (const AttributeCase& c : kReadOnlyAndHidden) {
    SCOPED_TRACE(c.name);
    const std::string base = make_install_folder(std::string("log ") + c.name + " \xC3\xBC");
    place_game_binary(base);
    set_script(base, {"python.exe\temit.py\texit=1"});
    make_dirs(base + "\\build");
    write_bytes(log_path(base), "from an earlier build\n");
    ASSERT_TRUE(SetFileAttributesA(log_path(base).c_str(), c.attributes));
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.box_text, failure_box(base, "recompiler (emit) failed."));
    const std::string log = build_log(base);
    EXPECT_TRUE(begins_with(log, with_crlf(kBannerText))) << log;
    EXPECT_TRUE(ends_with(log, "\r\nERROR: recompiler (emit) failed.\r\n")) << log;
    EXPECT_EQ(GetFileAttributesA(log_path(base).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
    SetFileAttributesA(log_path(base).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// ---- A whole successful first launch, and the launch after it.

TEST(BuildFrame, FirstLaunchBuildsCleansUpAndTheNextOneStartsAtOnce) {
  const std::string base = make_install_folder("frame Jürgen Ω");
  place_game_binary(base);
  const LauncherRun first = run_launcher(base);
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_TRUE(first.console_seen);
  EXPECT_FALSE(first.box_seen) << first.box_text;
  EXPECT_TRUE(wait_for_game(base).started);

  EXPECT_EQ(folder_names(base + "\\build"), (std::vector<std::string>{"build_log.txt", "setup.lock", "stamp.txt"}))
      << build_log(base);
  const std::string stamp = read_bytes(base + "\\build\\stamp.txt");
  EXPECT_EQ(stamp, "1.0 " + std::string(kExpectedDigest) + "\r\n");
  EXPECT_EQ(stamp.size(), 46u);
  const std::string log = build_log(base);
  EXPECT_TRUE(begins_with(log, with_crlf(kBannerText + "Step 1/5: game data\n  using existing vorn.app folder\n")))
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex("\r\nDone in [0-9]+ s\\. Starting the game\\.\\.\\.\r\n$"))) << log;
  EXPECT_TRUE(path_exists(base + "\\vorn.app\\vorn"));

  DeleteFileA((base + "\\game-started.txt").c_str());
  const LauncherRun second = run_launcher(base);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_FALSE(second.console_seen) << second.screen;
  EXPECT_EQ(build_log(base), log) << "the fast path leaves the log alone";
  EXPECT_TRUE(wait_for_game(base).started);
}

// ---- A folder of the build that another program holds open, as an Explorer
// window or a scanner does: what an earlier build left in it goes, the folder stays.

TEST(HeldBuildFolder, LetGoWhileTheRecompilerRunsItStillTakesTheRecompilersOutput) {
  const std::string base = make_install_folder("held gen ü");
  place_game_binary(base);
  write_bytes(base + "\\build\\gen\\lifted_old.cpp", "left by a build that was cut off");
  const std::string pid = std::to_string(GetCurrentProcessId());
  const std::string started = "held-gen-started-" + pid;
  const std::string go_on = "held-gen-go-on-" + pid;
  set_script(base, {"python.exe\temit.py\tsignal=" + started + "\tawait=" + go_on +
                    "\twrite=build\\gen\\lifted_a.cpp:3000\twrite=build\\gen\\lifted_b.cpp:1000"});
  HANDLE emit_started = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + started).c_str());
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + go_on).c_str());
  HANDLE holder = hold_folder(base + "\\build\\gen");
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  LauncherStart start = start_launcher(base, {"--first"});
  const bool reached = start.process && WaitForSingleObject(emit_started, 60000) == WAIT_OBJECT_0;
  CloseHandle(holder);
  SetEvent(go);
  const LauncherRun run = finish_launcher(start);
  CloseHandle(emit_started);
  CloseHandle(go);

  ASSERT_TRUE(reached) << build_log(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_EQ(wait_for_game(base).command_line, quoted_game(base) + " --first");
  const std::string log = build_log(base);
  EXPECT_NE(log.find("\\build\\gen\\lifted_a.cpp"), std::string::npos) << log;
  EXPECT_NE(log.find("\\build\\gen\\bindings.cpp"), std::string::npos) << log;
  EXPECT_EQ(log.find("lifted_old.cpp"), std::string::npos) << log;
  EXPECT_EQ(folder_names(base + "\\build"), (std::vector<std::string>{"build_log.txt", "setup.lock", "stamp.txt"}));
}
