// Step 4 on the taskbar button, through the launcher built with stand-ins for
// the taskbar list and the console (taskbar_journal_launcher.cpp), which note
// every call: the share at each step, cleared at the end, the error state once
// a compile failed, and the progress sequence only on a console that takes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"

namespace {

// An install folder whose launcher notes its progress calls, on a console of that kind.
std::string journal_install_folder(const std::string& name, const std::string& kind) {
  const std::string base = make_install_folder(name);
  EXPECT_TRUE(CopyFileA((harness_bin_dir() + "\\taskbar_journal_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  write_bytes(base + "\\console-kind.txt", kind);
  place_game_binary(base);
  return base;
}

std::vector<std::string> progress_calls(const std::string& base) {
  std::vector<std::string> lines = harness_split(read_bytes(base + "\\progress-calls.txt"), '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The ten jobs of the stand-in install, each step of the count.
std::vector<std::string> each_step(const std::string& before, const std::string& after) {
  std::vector<std::string> lines;
  for (int done = 0; done <= 10; ++done) lines.push_back(before + std::to_string(done) + after);
  return lines;
}

std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

TEST(TaskbarProgress, OnAConsoleWindowTheTaskbarListShowsEachStepAndIsClearedAtTheEnd) {
  const std::string base = journal_install_folder("taskbar window \xC3\xBC", "window");
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  // TBPF_NOPROGRESS is 0.
  EXPECT_EQ(progress_calls(base), joined(joined({"open taskbar list"}, each_step("value ", "/10")), {"state 0"}));
}

TEST(TaskbarProgress, InATerminalTheSequenceShowsEachPercentAndIsClearedAtTheEnd) {
  const std::string base = journal_install_folder("taskbar terminal \xC3\xBC", "terminal");
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  // ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT is 3; with ENABLE_VIRTUAL_TERMINAL_PROCESSING 7.
  std::vector<std::string> percents;
  for (const std::string& line : each_step("", "")) percents.push_back("write \\e]9;4;1;" + line + "0\\a");
  percents.front() = "write \\e]9;4;1;0\\a";
  EXPECT_EQ(progress_calls(base),
            joined(joined({"open console output", "set console mode 7"}, percents),
                   {"write \\e]9;4;0;0\\a", "set console mode 3", "close console output"}));
}

TEST(TaskbarProgress, AConsoleThatRefusesTerminalSequencesGetsNone) {
  const std::string base = journal_install_folder("taskbar refusing \xC3\xBC", "refusing");
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(progress_calls(base),
            (std::vector<std::string>{"open console output", "set console mode 7 refused", "close console output"}));
  EXPECT_FALSE(on_screen(run, "9;4;")) << run.screen;
}

// After the failed compile each step shows the error state, and nothing clears it
// while the box is open: the red button is what the player sees from elsewhere.
TEST(TaskbarProgress, AFailedCompileTurnsItToTheErrorStateUntilTheEnd) {
  const struct {
    const char* kind;
    const char* error;   // the call that shows the error
    const char* step;    // the call of a step, before the count
    const char* clear;   // the call that would clear it
  } cases[] = {{"window", "state 4", "value ", "state 0"}, {"terminal", nullptr, "write \\e]9;4;2;", "\\e]9;4;0;"}};
  for (const auto& c : cases) {
    const std::string base = journal_install_folder(std::string("taskbar failed ") + c.kind + " \xC3\xBC", c.kind);
    set_script(base, {"*\tcore.cpp\tout=bad code\\n\texit=1"});
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(run.exit_code, 1) << c.kind;
    const std::vector<std::string> calls = progress_calls(base);
    std::size_t failed_at = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const bool error = c.error ? calls[i] == c.error : calls[i].rfind(c.step, 0) == 0;
      if (error && failed_at == calls.size()) failed_at = i;
      EXPECT_EQ(calls[i].find(c.clear), std::string::npos) << c.kind << ": " << calls[i];
    }
    ASSERT_LT(failed_at, calls.size()) << c.kind << ": no error state";
    // From the failure on, every step in the error state; the last at the count the log ends with.
    for (std::size_t i = failed_at; i < calls.size(); ++i) {
      if (c.error && (i - failed_at) % 2 == 0) {
        EXPECT_EQ(calls[i], c.error) << c.kind << " " << i;
      } else {
        EXPECT_EQ(calls[i].rfind(c.step, 0), 0u) << c.kind << ": " << calls[i];
      }
    }
    const std::string log = build_log(base);
    const std::size_t summary = log.find("/10 compiled\r\n");
    ASSERT_NE(summary, std::string::npos) << log;
    const std::string done = log.substr(log.rfind(' ', summary) + 1, summary - log.rfind(' ', summary) - 1);
    if (c.error) {
      EXPECT_EQ(calls.back(), "value " + done + "/10") << c.kind;
    } else {
      EXPECT_EQ(calls.back(), std::string(c.step) + std::to_string(std::stoi(done) * 10) + "\\a") << c.kind;
    }
  }
}

}  // namespace
