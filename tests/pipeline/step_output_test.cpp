// Each child's output through the real launcher, with tools that end as real
// console tools do: the text of every step lands once, under its own command,
// also when the log file of a step is still held after its tool has ended.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/files.h"
#include "platform/window_calls.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

// A text that only one echo line of the build holds, and what that command prints.
struct StepText {
  const char* echo_marker;
  const char* text;
};

const StepText kEmit = {"\\emit.py\"", "emit: 5 functions"};
const StepText kBindings = {"\\gen_bindings.py\"", "bindings: 12 imports"};
const StepText kWindres = {"windres.exe\"", "windres: 1 resource"};
const StepText kLink = {"\\vorn.exe\"", "link: vorn.exe written"};
const StepText kCompiles[] = {{"\\core.cpp\"", "core.cpp: 2 warnings"},
                              {"\\gfx.cpp\"", "gfx.cpp: 1 warning"},
                              {"\\miniz.c\"", "miniz.c: compiled"}};

// Script lines with which every step above prints its text and does its work;
// extra actions go to the tool of the step named by the same marker.
std::vector<std::string> printing_script(const std::string& emit_extra = "", const std::string& windres_extra = "",
                                         const std::string& link_extra = "") {
  std::vector<std::string> lines = {
      std::string("python.exe\temit.py\tout=") + kEmit.text +
          "\\n\twrite=build\\gen\\lifted_a.cpp:3000\twrite=build\\gen\\lifted_b.cpp:1000" + emit_extra,
      std::string("python.exe\tgen_bindings.py\tout=") + kBindings.text +
          "\\n\twrite=build\\gen\\bindings.cpp:600\twrite=build\\gen\\import_stubs.cpp:400",
      std::string("windres.exe\t*\tout=") + kWindres.text + "\\n\twrite-o" + windres_extra,
      std::string("g++.exe\tvorn.exe\tout=") + kLink.text + "\\n\tcopy-o=harness-game.exe" + link_extra,
  };
  for (const StepText& compile : kCompiles) {
    lines.push_back(std::string("*\t") + compile.echo_marker + "\tout=" + compile.text + "\\n\twrite-o");
  }
  return lines;
}

std::vector<std::string> log_lines(const std::string& base) { return harness_split(without_crlf(build_log(base)), '\n'); }

// The index of the one echo line ("> ...") that holds marker; lines.size() when
// there is not exactly one.
std::size_t echo_line(const std::vector<std::string>& lines, const std::string& marker) {
  std::size_t found = lines.size(), count = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("> ", 0) == 0 && lines[i].find(marker) != std::string::npos) {
      found = i;
      ++count;
    }
  }
  return count == 1 ? found : lines.size();
}

// The lines right after the one echo line of the step are `after`, and the
// step's text is nowhere else in the log.
void expect_under_its_echo(const std::string& base, const StepText& step, const std::vector<std::string>& after) {
  SCOPED_TRACE(step.echo_marker);
  const std::vector<std::string> lines = log_lines(base);
  const std::size_t echo = echo_line(lines, step.echo_marker);
  ASSERT_LT(echo + after.size(), lines.size()) << build_log(base);
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(lines[echo + 1 + i], after[i]) << build_log(base);
  EXPECT_EQ(count_of(build_log(base), step.text), 1u) << build_log(base);
}

void expect_under_its_echo(const std::string& base, const StepText& step) {
  expect_under_its_echo(base, step, {step.text});
}

// The names in build that begin with "step": the step log and its other names.
std::vector<std::string> step_logs(const std::string& base) {
  std::vector<std::string> found;
  for (const std::string& name : folder_names(base + "\\build")) {
    if (name.rfind("step", 0) == 0) found.push_back(name);
  }
  return found;
}

TEST(StepOutput, EveryStepsTextLandsOnceUnderItsOwnCommand) {
  const std::string base = make_install_folder("step texts");
  place_game_binary(base);
  set_script(base, printing_script());
  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  for (const StepText& step : {kEmit, kBindings, kWindres, kLink}) expect_under_its_echo(base, step);

  // Compilers run side by side: each text once, after its own echo and within step 4.
  const std::vector<std::string> lines = log_lines(base);
  std::size_t summary = 0;
  while (summary < lines.size() && lines[summary] != "  10/10 compiled") ++summary;
  for (const StepText& compile : kCompiles) {
    SCOPED_TRACE(compile.text);
    std::size_t at = 0;
    while (at < lines.size() && lines[at] != compile.text) ++at;
    EXPECT_LT(echo_line(lines, compile.echo_marker), at);
    EXPECT_LT(at, summary);
    EXPECT_EQ(count_of(build_log(base), compile.text), 1u);
  }
  EXPECT_EQ(build_log(base).find("log file in use"), std::string::npos);
  EXPECT_TRUE(step_logs(base).empty());
  EXPECT_FALSE(on_screen(run, kEmit.text)) << "a child's output stays in the log";
}

TEST(StepOutput, AFailingStepShowsItsOwnTextInTheFailureBlock) {
  const struct {
    std::string folder, rule;
    StepText before, failing;
    std::string label;
  } cases[] = {
      {"bindings print and fail", "python.exe\tgen_bindings.py\tout=no imports found\\n\texit=3", kEmit,
       {"\\gen_bindings.py\"", "no imports found"}, "recompiler (bindings)"},
      {"link prints and fails", "g++.exe\tvorn.exe\tout=undefined reference to SDL_main\\n\texit=1", kWindres,
       {"\\vorn.exe\"", "undefined reference to SDL_main"}, "linking"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string base = make_install_folder(c.folder);
    place_game_binary(base);
    std::vector<std::string> script = printing_script();
    script.insert(script.begin(), c.rule);
    set_script(base, script);
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.box_text, failure_box(base, c.label + " failed."));
    const std::string block = "\n--- " + c.label + " failed ---\n" + c.failing.text + "\n\n";
    EXPECT_TRUE(on_screen(run, block + "ERROR: " + c.label + " failed.")) << run.screen;
    expect_under_its_echo(base, c.before);
    // In the log the output follows its echo, then the block repeats it.
    const std::vector<std::string> lines = log_lines(base);
    const std::size_t echo = echo_line(lines, c.failing.echo_marker);
    ASSERT_LT(echo + 4, lines.size()) << build_log(base);
    EXPECT_EQ(lines[echo + 1], c.failing.text);
    EXPECT_EQ(lines[echo + 2], "");
    EXPECT_EQ(lines[echo + 3], "--- " + c.label + " failed ---");
    EXPECT_EQ(lines[echo + 4], c.failing.text);
    EXPECT_EQ(count_of(build_log(base), c.failing.text), 2u) << build_log(base);
    EXPECT_TRUE(step_logs(base).empty());
  }
}

// A tool that leaves a process behind holding its output (as compiler servers
// do) keeps the step log a while after it has ended: the next step still gets
// its own output, and the build leaves no step log.
TEST(StepOutput, ALingeringHolderOfAStepLogTakesNothingFromTheNextStep) {
  const std::string base = make_install_folder("step log lingers");
  place_game_binary(base);
  set_script(base, printing_script("\tlinger=300", "\tlinger=300"));
  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  for (const StepText& step : {kEmit, kBindings, kWindres, kLink}) expect_under_its_echo(base, step);
  EXPECT_EQ(build_log(base).find("log file in use"), std::string::npos);
  EXPECT_TRUE(step_logs(base).empty());
}

// The holder left by windres outlasts both waits for the step log, the delete
// after windres and the link's start (2 s each), so the link captures its output
// under the other name. It ends when the link runs, before the last wait, which
// begins after the link, has run out: the build deletes the step log.
TEST(StepOutput, AStepLogHeldUntilAfterTheLastStepIsGoneWhenTheBuildIsDone) {
  const std::string base = make_install_folder("step log held past the link");
  place_game_binary(base);
  const std::string linked = "step-log-linked-" + std::to_string(GetCurrentProcessId());
  set_script(base, printing_script("", "\tlinger-until=" + linked, "\tsignal=" + linked));
  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  const std::string line = "log file in use: " + base + "\\build\\step.log, output captured in " + base +
                           "\\build\\step-1.log";
  EXPECT_EQ(count_of(build_log(base), line + "\r\n"), 1u) << build_log(base);
  expect_under_its_echo(base, kLink, {line, kLink.text});
  EXPECT_TRUE(step_logs(base).empty());
}

// Another program holds build\step.log for the whole build: every step waits
// for it, says so, and captures its output under the other name, which it deletes.
TEST(StepOutput, AStepLogHeldPastTheWaitIsReplacedByAnotherNameAndSaidSo) {
  const std::string base = make_install_folder("step log held");
  place_game_binary(base);
  set_script(base, printing_script());
  const std::string step_log = base + "\\build\\step.log";
  write_bytes(step_log, "held by another program\n");
  HANDLE holder =
      CreateFileA(step_log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const LauncherRun run = run_launcher(base);
  CloseHandle(holder);
  ASSERT_EQ(run.exit_code, 0) << run.screen;

  const std::string line = "log file in use: " + step_log + ", output captured in " + base + "\\build\\step-1.log";
  EXPECT_TRUE(on_screen(run, line)) << run.screen;
  EXPECT_EQ(count_of(build_log(base), line + "\r\n"), 4u) << build_log(base);
  for (const StepText& step : {kEmit, kBindings, kWindres, kLink}) expect_under_its_echo(base, step, {line, step.text});
  EXPECT_EQ(build_log(base).find("held by another program"), std::string::npos);
  EXPECT_EQ(read_bytes(step_log), "held by another program\n");
  EXPECT_EQ(step_logs(base), std::vector<std::string>{"step.log"});
}

// Nothing a wait can free stands at build\step.log. That no step waits for a
// folder there is the runner's own test: between two steps the console host
// still holds the last step's log for as long as the load makes it, so their
// distance here cannot tell a wait. A
// folder there is passed over for the other name, each step saying why; a
// read-only or hidden file there is the launcher's own, written all the same
// and gone after the build.
TEST(StepOutput, AStepLogThatNoWaitCanFreeIsNotWaitedFor) {
  const struct {
    const char* name;
    DWORD attributes;  // of a file left at build\step.log; 0: a folder there
  } cases[] = {{"read-only", FILE_ATTRIBUTE_READONLY}, {"hidden", FILE_ATTRIBUTE_HIDDEN}, {"folder", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool folder = c.attributes == 0;
    const std::string name = std::string("step log ") + c.name + " \xC3\xBC";
    // A run that stopped half-way left the file read-only; make it deletable again.
    SetFileAttributesA((make_install_folder(name) + "\\build\\step.log").c_str(), FILE_ATTRIBUTE_NORMAL);
    const std::string base = make_install_folder(name);
    place_game_binary(base);
    set_script(base, printing_script());
    const std::string step_log = base + "\\build\\step.log";
    if (folder) {
      make_dirs(step_log);
    } else {
      write_bytes(step_log, "left behind\n");
      ASSERT_TRUE(SetFileAttributesA(step_log.c_str(), c.attributes));
    }
    const LauncherRun run = run_launcher(base);
    ASSERT_EQ(run.exit_code, 0) << run.screen;
    EXPECT_TRUE(wait_for_game(base).started);

    const std::string line =
        "cannot create log file: " + step_log + ", output captured in " + base + "\\build\\step-1.log";
    EXPECT_EQ(on_screen(run, line), folder) << run.screen;
    EXPECT_EQ(count_of(build_log(base), line + "\r\n"), folder ? 4u : 0u) << build_log(base);
    for (const StepText& step : {kEmit, kBindings, kWindres, kLink}) {
      expect_under_its_echo(base, step, folder ? std::vector<std::string>{line, step.text}
                                               : std::vector<std::string>{step.text});
    }
    EXPECT_EQ(build_log(base).find("log file in use"), std::string::npos) << build_log(base);
    if (folder) {
      EXPECT_EQ(step_logs(base), std::vector<std::string>{"step.log"});
      EXPECT_NE(GetFileAttributesA(step_log.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    } else {
      EXPECT_TRUE(step_logs(base).empty()) << "the launcher's own step log is deleted after the build";
    }
    SetFileAttributesA(step_log.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// A read-only or hidden step log is made plain before the step's tool gets it,
// as Windows, which refuses to write such a file anew, needs it. Wine, run as
// root, writes it anyway, and the build's delete clears it after, so the tool
// tells what it writes into.
TEST(StepOutput, AReadOnlyOrHiddenStepLogIsPlainWhenTheStepWritesIt) {
  for (const AttributeCase& c : kReadOnlyAndHidden) {
    SCOPED_TRACE(c.name);
    const std::string base = make_install_folder(std::string("step log plain, ") + c.name + " \xC3\xBC");
    place_game_binary(base);
    set_script(base, printing_script("\tout-attributes"));
    const std::string step_log = base + "\\build\\step.log";
    write_bytes(step_log, "left behind\n");
    ASSERT_TRUE(SetFileAttributesA(step_log.c_str(), c.attributes));
    const LauncherRun run = run_launcher(base);
    SetFileAttributesA(step_log.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(run.exit_code, 0) << run.screen;
    expect_under_its_echo(base, kEmit, {kEmit.text, "output: plain"});
  }
}

// The failing step's tool leaves a process that holds the step log past every
// wait of the build, as a compiler server may, and lets go while the box is
// up: once the player has closed it, the launcher deletes its log.
TEST(StepOutput, AFailingStepsLogHeldPastTheWaitsIsGoneOnceTheBoxIsClosed) {
  const std::string base = make_install_folder("step log held at the box \xC3\xBC");
  place_game_binary(base);
  const std::string boxed = "step-log-boxed-" + std::to_string(GetCurrentProcessId());
  HANDLE let_go = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + boxed).c_str());
  ResetEvent(let_go);
  std::vector<std::string> script = printing_script();
  script.insert(script.begin(), "python.exe\tgen_bindings.py\tout=no imports found\\n\texit=3\tlinger-until=" + boxed);
  set_script(base, script);
  RunOptions options;
  options.box_open_ms = 5000;
  LauncherStart start = start_launcher(base, options);
  HWND box = nullptr;
  for (int waited = 0; !(box = visible_box_of(start.pid)) && waited < 60000; waited += 20) Sleep(20);
  const bool held_at_the_box = path_exists(base + "\\build\\step.log");
  SetEvent(let_go);
  const LauncherRun run = finish_launcher(start);
  CloseHandle(let_go);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(run.box_text, failure_box(base, "recompiler (bindings) failed."));
  EXPECT_TRUE(held_at_the_box) << "the step log was gone before the box";
  EXPECT_TRUE(step_logs(base).empty());
}

}  // namespace
