// The child process runner in-process, with the stand-in tool as the child:
// base_dir is a fresh folder holding the tool (as g++.exe) and its script, and
// BuildLog is a text-mode file there, as the launcher opens it.
#include "pipeline/tool_runner.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/files.h"
#include "platform/tools_job.h"
#include "reporting/install_folder.h"
#include "reporting/report.h"
#include "tests/harness/harness.h"

class Runner : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_work_folder(std::string("runner Jürgen ") + testing::UnitTest::GetInstance()->current_test_info()->name());
    base_dir = dir_;
    CopyFileA((harness_bin_dir() + "\\stand_in_tool.exe").c_str(), (dir_ + "\\g++.exe").c_str(), FALSE);
    BuildLog = fopen(log_path().c_str(), "w");
    ASSERT_NE(BuildLog, nullptr);
  }
  void TearDown() override {
    if (BuildLog) fclose(BuildLog);
    BuildLog = nullptr;
    base_dir.clear();
  }

  std::string log_path() const { return dir_ + "\\build_log.txt"; }
  std::string child_log() const { return dir_ + "\\child.log"; }
  // The stand-in compiler's command line; the marker picks its script rule.
  std::string command(const std::string& marker) const { return quote_path(dir_ + "\\g++.exe") + " " + marker; }
  // Scripts the stand-in g++ for command(marker) with the given actions.
  void script(const std::string& marker, const std::string& actions) const {
    set_script(dir_, {"g++.exe\t" + marker + "\t" + actions});
  }
  // Closes BuildLog and gives its bytes.
  std::string build_log_bytes() {
    fclose(BuildLog);
    BuildLog = nullptr;
    return read_bytes(log_path());
  }
  // Runs command(marker) to its end; the console output goes into console.
  int run(const std::string& marker, const std::string& label, std::string& console) {
    int code = -1;
    console = stdout_of([&] {
      LoggedProcess child = run_logged(command(marker), child_log(), label);
      code = wait_logged(child);
      EXPECT_EQ(child.process.handle, nullptr);
    });
    return code;
  }

  std::string dir_;
};

// Numbered lines of 50 bytes each, and the same text escaped for the tool script.
static std::string long_output(int lines) {
  std::string text;
  for (int n = 0; n < lines; ++n) {
    char line[64];
    snprintf(line, sizeof line, "line %04d of a long compiler output ...............\n", n);
    text += line;
  }
  return text;
}

static std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

TEST_F(Runner, SuccessfulChildGoesToTheLogInTheOrderWritten) {
  script("interleave", "out=first\\n\terr=second\\n\tout=third\\n");
  std::string console;
  EXPECT_EQ(run("interleave", "mixed", console), 0);
  EXPECT_EQ(build_log_bytes(), "> " + command("interleave") + "\r\nfirst\r\nsecond\r\nthird\r\n");
  EXPECT_EQ(console, "") << "a child's output never reaches the console";
  const std::vector<ToolStart> starts = tool_starts(dir_);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].cwd, dir_);
}

TEST_F(Runner, SilentChildLeavesOnlyTheEchoLine) {
  script("silent", "exit=0");
  std::string console;
  EXPECT_EQ(run("silent", "quiet", console), 0);
  EXPECT_EQ(build_log_bytes(), "> " + command("silent") + "\r\n");
  EXPECT_EQ(console, "");
}

TEST_F(Runner, FailingChildWithLongOutputIsLoggedWholeThenAsACutFailureBlock) {
  const std::string output = long_output(60);  // 3000 bytes
  script("long-fail", "out=" + escaped(output) + "\texit=3");
  std::string console;
  EXPECT_EQ(run("long-fail", "compile big.cpp", console), 3);
  const std::string block = ("\n--- compile big.cpp failed ---\n" + output + "\n").substr(0, 2047);
  EXPECT_EQ(without_crlf(build_log_bytes()), "> " + command("long-fail") + "\n" + output + block);
  EXPECT_EQ(without_crlf(console), block);
}

// BuildLog is a text stream: CR LF from the child must not become CR CR LF.
TEST_F(Runner, ChildLineEndsReachTheLogAsSingleCrLf) {
  script("crlf", "out=a\\r\\nb\\n\texit=2");
  std::string console;
  EXPECT_EQ(run("crlf", "lines", console), 2);
  const std::string block = "\r\n--- lines failed ---\r\na\r\nb\r\n\r\n";
  const std::string log = build_log_bytes();
  EXPECT_EQ(log, "> " + command("crlf") + "\r\na\r\nb\r\n" + block);
  EXPECT_EQ(log.find("\r\r"), std::string::npos);
  EXPECT_EQ(console, block);
}

TEST_F(Runner, OutputIsCopiedUpToItsFirstZeroByte) {
  script("zero", "out=before\\x00after\\n");
  std::string console;
  EXPECT_EQ(run("zero", "nul", console), 0);
  EXPECT_EQ(build_log_bytes(), "> " + command("zero") + "\r\nbefore");
}

TEST_F(Runner, MissingProgramCannotStartAndLeavesItsEmptyLogFile) {
  const std::string missing = quote_path(dir_ + "\\no such tool.exe") + " -c x.cpp";
  LoggedProcess child;
  const std::string console = stdout_of([&] { child = run_logged(missing, child_log(), "ghost"); });
  EXPECT_EQ(child.process.handle, nullptr);
  EXPECT_EQ(child.label, "ghost");
  EXPECT_EQ(child.log_path, child_log());
  EXPECT_EQ(console, "cannot start: " + missing + "\r\n");
  int code = -1;
  EXPECT_EQ(stdout_of([&] { code = wait_logged(child); }), "");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(build_log_bytes(), "> " + missing + "\r\ncannot start: " + missing + "\r\n");
  EXPECT_EQ(folder_names(dir_), (std::vector<std::string>{"build_log.txt", "child.log", "g++.exe"}));
  EXPECT_EQ(read_bytes(child_log()), "");
}

// Windows starts a command line of at most 32,767 UTF-16 characters with its
// terminating null ("CreateProcessA", lpCommandLine), so 32,766 of text. A longer one
// is not started, under Wine too, which refuses one up to 65,535 characters but
// starts a longer one cut short (70,000 reaches the child as its first 4,464).
TEST_F(Runner, ACommandLinePastTheLimitOfWindowsIsNotStarted) {
  const struct {
    std::size_t length;
    bool starts;
  } cases[] = {{32766, true}, {32767, false}, {70000, false}};
  for (const auto& [length, starts_whole] : cases) {
    SCOPED_TRACE(length);
    DeleteFileA((dir_ + "\\harness-journal.txt").c_str());
    const std::string head = command("J\xC3\xBCrgen") + " ";
    const std::string padding(length - utf16_length(head), 'x');
    const std::string line = head + padding;
    ASSERT_EQ(utf16_length(line), length);
    LoggedProcess child;
    const std::string console = stdout_of([&] { child = run_logged(line, child_log(), "long"); });
    const int code = wait_logged(child);
    const std::vector<ToolStart> starts = tool_starts(dir_);
    if (starts_whole) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(console, "");
      ASSERT_EQ(starts.size(), 1u);
      EXPECT_EQ(starts[0].args, (std::vector<std::string>{"J\xC3\xBCrgen", padding}));
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(console, with_crlf(("cannot start: " + line + "\n").substr(0, kReportLimit)));
      EXPECT_TRUE(starts.empty()) << starts[0].args.back().size() << " characters reached the child";
    }
  }
}

TEST_F(Runner, SecondWaitOnTheSameRecordReturnsOne) {
  script("twice", "out=once\\n\texit=4");
  LoggedProcess child = run_logged(command("twice"), child_log(), "twice");
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(wait_logged(child), 4); }), "\r\n--- twice failed ---\r\nonce\r\n\r\n");
  int again = -1;
  EXPECT_EQ(stdout_of([&] { again = wait_logged(child); }), "");
  EXPECT_EQ(again, 1);
  EXPECT_EQ(without_crlf(build_log_bytes()), "> " + command("twice") + "\nonce\n\n--- twice failed ---\nonce\n\n");
}

TEST_F(Runner, ExitCodeWithTheTopBitSetIsNegative) {
  script("crash", "exit=0xC0000005");
  std::string console;
  const int code = run("crash", "crasher", console);
  EXPECT_EQ(code, static_cast<int>(0xC0000005u));
  EXPECT_LT(code, 0);
  EXPECT_EQ(console, "\r\n--- crasher failed ---\r\n\r\n");
}

// Through run_step with the plain console stand-in, which ends as real tools do
// (under Wine its console host holds the log a moment longer): once the step is
// over its log is gone, whatever the child wrote.
TEST_F(Runner, StepLogIsGoneOnceTheStepIsOver) {
  make_dirs(dir_ + "\\build");
  const std::string step_log = dir_ + "\\build\\step.log";
  const std::string long_text = long_output(60);
  const struct {
    const char* marker;
    std::string actions;
    std::string logged;
  } cases[] = {
      {"interleave", "out=first\\n\terr=second\\n\tout=third\\n", "first\r\nsecond\r\nthird\r\n"},
      {"silent", "exit=0", ""},
      {"long", "out=" + escaped(long_text), with_crlf(long_text)},
  };
  std::string expected_log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    script(c.marker, c.actions);
    EXPECT_EQ(stdout_of([&] { run_step(command(c.marker), c.marker); }), "");
    EXPECT_FALSE(path_exists(step_log));
    expected_log += "> " + command(c.marker) + "\r\n" + c.logged;
  }
  EXPECT_EQ(build_log_bytes(), expected_log);
  EXPECT_TRUE(folder_names(dir_ + "\\build").empty());
}

// A real console tool ends without letting go of its output, and under Wine its
// console host (or a process the tool left behind) holds the log a moment
// longer: wait_logged tries to delete it once and does not wait for it.
TEST_F(Runner, LogFileGoesAtOnceWhenFreeAndStaysWhileSomethingHoldsIt) {
  const struct {
    const char* marker;
    const char* actions;
    bool gone_at_once;
  } cases[] = {{"released", "out=released\\n\trelease", true}, {"held", "out=held\\n\tlinger=1000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    script(c.marker, c.actions);
    LoggedProcess child = run_logged(command(c.marker), child_log(), c.marker);
    EXPECT_FALSE(child.log_left_behind);
    EXPECT_EQ(wait_logged(child), 0);
    EXPECT_EQ(child.log_left_behind, !c.gone_at_once);
    EXPECT_EQ(path_exists(child_log()), !c.gone_at_once);
    delete_when_free({child_log()});
    EXPECT_FALSE(path_exists(child_log())) << "deleted once nothing holds it";
  }
  EXPECT_EQ(build_log_bytes(), "> " + command("released") + "\r\nreleased\r\n> " + command("held") + "\r\nheld\r\n");
}

TEST_F(Runner, NextChildWaitsForALogStillHeldAndGetsOnlyItsOwnOutput) {
  set_script(dir_, {"g++.exe\tfirst\tout=first output\\n\tlinger=300", "g++.exe\tsecond\tout=second output\\n"});
  std::string console;
  EXPECT_EQ(run("first", "first", console), 0);
  LoggedProcess second;
  console = stdout_of([&] { second = run_logged(command("second"), child_log(), "second"); });
  EXPECT_EQ(console, "") << "the log was free within the wait";
  EXPECT_EQ(second.log_path, child_log());
  EXPECT_EQ(wait_logged(second), 0);
  EXPECT_EQ(build_log_bytes(),
            "> " + command("first") + "\r\nfirst output\r\n> " + command("second") + "\r\nsecond output\r\n");
}

TEST_F(Runner, LogHeldPastTheWaitIsCapturedUnderTheFirstFreeOtherName) {
  const std::string other1 = dir_ + "\\child-1.log", other2 = dir_ + "\\child-2.log";
  const struct {
    std::vector<std::string> held;
    std::string used;
  } cases[] = {{{child_log()}, other1}, {{child_log(), other1}, other2}};
  std::string expected_log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.used);
    std::vector<HANDLE> holders;
    for (const std::string& path : c.held) {
      write_bytes(path, "earlier output\n");
      holders.push_back(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_NE(holders.back(), INVALID_HANDLE_VALUE);
    }
    script("own", "out=own output\\n");
    LoggedProcess child;
    const std::string console = stdout_of([&] { child = run_logged(command("own"), child_log(), "own"); });
    const std::string line = "log file in use: " + child_log() + ", output captured in " + c.used + "\r\n";
    EXPECT_EQ(console, line);
    EXPECT_EQ(child.log_path, c.used);
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(wait_logged(child), 0); }), "");
    expected_log += "> " + command("own") + "\r\n" + line + "own output\r\n";
    for (HANDLE holder : holders) CloseHandle(holder);
    for (const std::string& path : c.held) EXPECT_EQ(read_bytes(path), "earlier output\n") << path;
    delete_when_free({child_log(), other1, other2});
  }
  EXPECT_EQ(build_log_bytes(), expected_log);
}

// What no wait can free, such as a folder of the log's name, is passed over at
// once for the first other name, and the line says so.
TEST_F(Runner, LogThatCannotBeCreatedIsPassedOverAtOnceForTheFirstOtherName) {
  const std::string other1 = dir_ + "\\child-1.log";
  make_dirs(child_log());
  script("own", "out=own output\\n");
  LoggedProcess child;
  const ULONGLONG start = GetTickCount64();
  const std::string console = stdout_of([&] { child = run_logged(command("own"), child_log(), "own"); });
  // Loosely: a wait for the folder would have taken the whole bound.
  EXPECT_LT(GetTickCount64() - start, kHeldFileWaitMs) << "waited for a folder";
  const std::string line = "cannot create log file: " + child_log() + ", output captured in " + other1 + "\r\n";
  EXPECT_EQ(console, line);
  EXPECT_EQ(child.log_path, other1);
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(wait_logged(child), 0); }), "");
  EXPECT_EQ(build_log_bytes(), "> " + command("own") + "\r\n" + line + "own output\r\n");
  delete_when_free({other1});
}

// The other name is the launcher's own too: one that the child before still
// holds for a moment (under Wine its console host, longer on a busy machine)
// is waited for as the log's own name is, not passed over for the next one.
TEST_F(Runner, AnOtherNameThatTheChildBeforeStillHoldsIsWaitedFor) {
  const std::string other1 = dir_ + "\\child-1.log";
  make_dirs(child_log());
  set_script(dir_, {"g++.exe\tfirst\tout=first output\\n\tlinger=300", "g++.exe\tsecond\tout=second output\\n"});
  std::string console;
  EXPECT_EQ(run("first", "first", console), 0);
  LoggedProcess second;
  console = stdout_of([&] { second = run_logged(command("second"), child_log(), "second"); });
  const std::string line = "cannot create log file: " + child_log() + ", output captured in " + other1 + "\r\n";
  EXPECT_EQ(console, line);
  EXPECT_EQ(second.log_path, other1);
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(wait_logged(second), 0); }), "");
  EXPECT_EQ(build_log_bytes(), "> " + command("first") + "\r\n" + line + "first output\r\n> " + command("second") +
                                   "\r\n" + line + "second output\r\n");
  delete_when_free({other1});
}

TEST_F(Runner, ChildForWhichNoLogCanBeCreatedIsNotStarted) {
  const std::string log = dir_ + "\\no such folder\\child.log";
  script("unlogged", "out=never seen\\n");
  LoggedProcess child;
  const std::string console = stdout_of([&] { child = run_logged(command("unlogged"), log, "unlogged"); });
  const std::string lines = "cannot create log file: " + log + "\r\ncannot start: " + command("unlogged") + "\r\n";
  EXPECT_EQ(console, lines);
  EXPECT_EQ(child.process.handle, nullptr);
  EXPECT_EQ(stdout_of([&] { EXPECT_EQ(wait_logged(child), 1); }), "");
  EXPECT_TRUE(tool_starts(dir_).empty());
  EXPECT_EQ(build_log_bytes(), "> " + command("unlogged") + "\r\n" + lines);
}

TEST(OtherLogPath, PutsTheNumberBeforeTheExtensionOfTheFileName) {
  const struct {
    const char* path;
    int n;
    const char* other;
  } cases[] = {
      {"C:\\game\\build\\step.log", 1, "C:\\game\\build\\step-1.log"},
      {"C:\\game\\build\\obj\\3.log", 1, "C:\\game\\build\\obj\\3-1.log"},
      {"C:\\game\\build\\obj\\3.log", 9, "C:\\game\\build\\obj\\3-9.log"},
      {"C:\\game\\step", 2, "C:\\game\\step-2"},
      {"C:\\a.b\\step", 1, "C:\\a.b\\step-1"},
      {"C:\\a.b\\step.log", 1, "C:\\a.b\\step-1.log"},
      {"C:\\game\\step.old.log", 1, "C:\\game\\step.old-1.log"},
      {"C:\\J\xC3\xBCrgen Spiel\\step.log", 3, "C:\\J\xC3\xBCrgen Spiel\\step-3.log"},
  };
  for (const auto& c : cases) EXPECT_EQ(other_log_path(c.path, c.n), c.other) << c.path << " " << c.n;
}

