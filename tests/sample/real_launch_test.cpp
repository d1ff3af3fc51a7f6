// A real first launch: the launcher in an install folder with the sample kit,
// the sample game's .ipa and the Winelib toolchain, which runs the real Python
// and MinGW-w64 tools, builds the sample game and starts it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "build_settings.h"
#include "pipeline/path_limits.h"
#include "platform/files.h"
#include "reporting/messages.h"
#include "reporting/report.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/harness/host_shell.h"
#include "tests/harness/power_loss.h"
#include "tests/sample/sample_game.h"
#include "tests/sample/sample_install.h"

namespace {

// The 36 lifted functions, bindings.cpp, import_stubs.cpp, three runtime
// sources, PVRTDecompress.cpp, miniz.c and stb_vorbis_impl.c.
const char kSampleJobs[] = "44";
const char kForwarded[] = "\"a b\" Jürgen \"q\\\"uote\"";
const std::vector<std::string> kForwardedArgs = {"a b", "Jürgen", "q\"uote"};

// Starts the launcher with TAIL and waits for the game it starts.
SampleGame launch(const std::string& base, const std::string& tail, LauncherRun& run) {
  DeleteFileA((base + "\\vorn-report.txt").c_str());
  run = run_launcher(base, {tail});
  return run.exit_code == 0 ? wait_for_sample_game(base) : SampleGame{};
}

void expect_sample_game(const SampleGame& game, const std::vector<std::string>& args) {
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.args, args);
  EXPECT_EQ(game.code_page, "65001");
  EXPECT_EQ(game.through_sdl2main, "yes");
  EXPECT_EQ(game.lifted, "36");
  EXPECT_EQ(close_sample_game(game), 0);
}

void expect_built(const std::string& base, const LauncherRun& run, bool after_a_cut = false) {
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(run.console_seen);
  EXPECT_TRUE(on_screen(run, std::string("  [ ") + kSampleJobs + "/" + kSampleJobs + "] compiled\n")) << run.screen;
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), std::string(kLauncherVersion) + " " + kExpectedDigest + "\r\n");
  // No intermediate folder and no step log left behind.
  EXPECT_EQ(after_a_cut ? build_left_after_a_cut(base) : folder_names(base + "\\build"),
            (std::vector<std::string>{"build_log.txt", "setup.lock", "stamp.txt"}))
      << "left in build\\obj: " << testing::PrintToString(folder_names(base + "\\build\\obj"));
}

}  // namespace

TEST(RealFirstLaunch, BuildsTheSampleGameWithTheRealToolsAndStartsIt) {
  const std::string base = make_sample_install("real launch Rückwall");
  LauncherRun run;
  const SampleGame game = launch(base, kForwarded, run);
  expect_built(base, run);
  EXPECT_EQ(run.console_title, "Vorn Ruckwall - first-time setup");
  const std::string log = without_crlf(build_log(base));
  // Each script's own output right after its own command line.
  EXPECT_TRUE(std::regex_search(log, std::regex("\n> [^\n]*emit\\.py\"[^\n]*\nemit: 36 functions, [^\n]*\n> ")))
      << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex("\n> [^\n]*gen_bindings\\.py\"[^\n]*\ngen_bindings: 36 functions bound[^\n]*\nStep 4/5")))
      << log;
  EXPECT_NE(log.find(std::string("  ") + kSampleJobs + " files, "), std::string::npos) << log;
  EXPECT_NE(log.find("\nStep 5/5: linking vorn.exe\n"), std::string::npos) << log;
  expect_sample_game(game, kForwardedArgs);
}

// What another MinGW or a guide for SDL leaves set for the whole machine:
// GCC's header and library folders naming ones that cannot be used, and its
// prefix and program folder an empty one. A Windows GCC that saw them would
// fail every compile and the link.
TEST(RealFirstLaunch, GccsVariablesOfThePlayersMachineDoNotReachTheBuildAndTheGameStarts) {
  const std::string base = make_sample_install("real variables Rückwall");
  const std::string other = make_work_folder("other GCC Rückwall");
  for (const char* header : {"windows.h", "string", "stdlib.h", "cstdlib", "cstdio", "stdio.h", "cstdint", "stdint.h",
                             "stddef.h", "cstring", "string.h"}) {
    write_bytes(other + "\\include\\" + header, "#error a header of another GCC\n");
  }
  for (const char* library : {"libmingw32.a", "libmingwex.a", "libmsvcrt.a", "libkernel32.a", "libuser32.a", "libgcc.a",
                              "libgcc_eh.a", "libstdc++.a", "libopengl32.a", "libpsapi.a", "libmoldname.a"}) {
    write_bytes(other + "\\lib\\" + library, "a library of another GCC\n");
  }
  make_dirs(other + "\\empty");
  const std::string include = other + "\\include";
  const PlayerVariables set({{"CPATH", include},
                             {"C_INCLUDE_PATH", include},
                             {"cplus_include_path", include + ";" + include},
                             {"LIBRARY_PATH", other + "\\lib"},
                             {"GCC_EXEC_PREFIX", other + "\\empty\\"},
                             {"COMPILER_PATH", other + "\\empty"},
                             {"DEPENDENCIES_OUTPUT", other + "\\missing\\deps.d"}});
  LauncherRun run;
  const SampleGame game = launch(base, "first", run);
  expect_built(base, run);
  EXPECT_EQ(build_log(base).find("another GCC"), std::string::npos) << build_log(base);
  EXPECT_FALSE(path_exists(other + "\\missing"));
  expect_sample_game(game, {"first"});
}

TEST(RealFirstLaunch, SecondLaunchStartsTheGameAtOnceAndRebuildBuildsAgain) {
  const std::string base = make_sample_install("real second Rückwall");
  LauncherRun run;
  expect_sample_game(launch(base, "first", run), {"first"});
  expect_built(base, run);
  const std::string first_log = build_log(base);

  const SampleGame again = launch(base, kForwarded, run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.console_seen);
  EXPECT_EQ(build_log(base), first_log);
  expect_sample_game(again, kForwardedArgs);

  write_bytes(base + "\\build\\build_log.txt", "from before the rebuild\n");
  const SampleGame rebuilt = launch(base, "--rebuild Jürgen", run);
  expect_built(base, run);
  EXPECT_NE(build_log(base).find("Step 4/5"), std::string::npos);
  EXPECT_EQ(build_log(base).find("from before the rebuild"), std::string::npos);
  expect_sample_game(rebuilt, {"Jürgen"});
}

// The host's MinGW-w64 GCC, which the sample's g++.exe runs: its compiler's
// folder (lib/gcc/<target>/<version>), target, version and the target's folder.
const char kRealGcc[] =
    "compiler=$(dirname $(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)) && "
    "version=${compiler##*/} && target=$(basename ${compiler%/*}) && tooldir=$compiler/../../../../$target";

// The longest path, below an install folder, by which a GCC for Windows laid
// out as the host's would open a file of its own: its folders spelled as its
// -v and -print-search-dirs print them, each file's name as the host has it.
std::size_t longest_path_of_the_real_gcc() {
  const std::string listing = make_work_folder("real gcc listing") + "\\names.txt";
  EXPECT_EQ(run_on_host(std::string(kRealGcc) +
                        " && { echo $target; echo $version; "
                        "(cd $compiler && find . -mindepth 1 -printf 'C %P\\n'); "
                        "(cd $tooldir/include && find . -mindepth 1 -printf 'I %P\\n'); "
                        "(cd $tooldir && find lib bin -maxdepth 1 -type f -printf 'T %P\\n'); } > '" +
                        host_path(listing) + "'"),
            0);
  std::istringstream lines(read_bytes(listing));
  std::string target, version, line;
  std::getline(lines, target);
  std::getline(lines, version);
  const std::string compiler = "\\toolchain\\gcc\\bin\\..\\lib\\gcc\\" + target + "\\" + version + "\\";
  const std::string tooldir = compiler + "..\\..\\..\\..\\" + target + "\\";
  std::size_t longest = 0;
  while (std::getline(lines, line)) {
    const std::string below = line.substr(2);
    const std::string spelled = line[0] == 'C'   ? compiler + below
                                : line[0] == 'I' ? tooldir + "include\\" + below
                                                 : tooldir + below;
    longest = std::max(longest, spelled.size());
  }
  return longest;
}

// The install folder's toolchain\gcc laid out as MinGW-w64 lays out a GCC on
// Windows, with every name of the host's GCC: its compiler's folder as
// lib\gcc\<target>\<version> and the target's folder beside bin. The files are
// empty: the host compiler reads its own, the launcher only their names.
void lay_out_the_real_gcc(const std::string& base) {
  const std::string gcc = host_path(base + "\\toolchain\\gcc");
  ASSERT_FALSE(gcc.empty());
  EXPECT_EQ(run_on_host(std::string(kRealGcc) + " && mkdir -p '" + gcc + "'/lib/gcc/$target && " +
                        "cp -rL --attributes-only $compiler '" + gcc + "'/lib/gcc/$target/ && " +
                        "cp -rL --attributes-only $tooldir '" + gcc + "'/"),
            0);
}

// At the most that fits with the real GCC's layout, a first launch builds the
// game with the real tools and starts it; with one character more the box
// says so before anything is written.
TEST(RealFirstLaunch, AtTheMostThatFitsWithARealGccsLayoutBuildsAndOneCharacterMoreGetsTheBox) {
  const std::size_t longest = longest_path_of_the_real_gcc();
  // The compiler's deepest C++ header takes some 150: an empty listing would pass anything.
  ASSERT_GT(longest, 100u);
  const std::size_t most = kLongestFilePath - longest;
  for (const std::size_t length : {most, most + 1}) {
    const std::string name = "real path limit Rückwall " + std::to_string(length);
    make_work_folder(name);
    const std::string base = make_sample_install(name_of_length(name, length));
    ASSERT_EQ(path_characters(base), length);
    lay_out_the_real_gcc(base);
    const std::vector<std::string> before = tree_names(base);
    LauncherRun run;
    const SampleGame game = launch(base, kForwarded, run);
    if (length == most) {
      expect_built(base, run);
      expect_sample_game(game, kForwardedArgs);
      continue;
    }
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.box_text, formatted(kPathTooLong, base.c_str(), length, most));
    EXPECT_FALSE(run.console_seen);
    // Only the lock's folder and file are new: no log, no build\gen, no vorn.app.
    std::vector<std::string> expected = before;
    for (const char* own : {"build\\", "build\\setup.lock"}) expected.push_back(own);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree_names(base), expected);
  }
}

// The compile step cut off while the real compilers run: no process of the
// first start runs on, and no compiler's work on the host; the next start
// builds the game whole and starts it.
namespace {
void cut_off_compile_step(bool alone) {
  const std::string base = make_sample_install(std::string("real cut off Rückwall ") + (alone ? "alone" : "all"));
  LauncherStart first = start_launcher(base, {"first"});
  bool compiling = false;
  for (int waited = 0; !compiling && waited < 120000 && !launcher_ended_within(first, 0); waited += 5) {
    compiling = !list_files(base + "\\build\\obj\\*.o").empty();
    if (!compiling) Sleep(5);
  }
  if (alone) {
    end_launcher(first);
  } else {
    end_launcher_and_descendants(first);
  }
  // The job ends them with the launcher: none may still run once it has ended,
  // when a compiler of the sample, outside a job, would still be at work.
  const std::vector<std::string> left_running = processes_running_below(base, 0);
  const std::vector<std::string> host_programs_left = host_programs_working_in(base, 1000);
  const LauncherRun cut = finish_launcher(first);
  // What Wine left, which the checks above pass over, ends before the next start, as a power loss ends it.
  end_wine_leftovers_in(base);
  ASSERT_TRUE(compiling) << build_log(base);
  EXPECT_TRUE(left_running.empty()) << left_running.front();
  // A compiler that ran has its host compiler below it. A Wine process that
  // the Wine server ended while it was still being started, which no Windows
  // call sees, may stay behind: docs/wine.md.
  EXPECT_TRUE(host_programs_left.empty()) << host_programs_left.front();
  EXPECT_FALSE(cut.box_seen) << cut.box_text;
  const std::string cut_log = build_log(base);
  EXPECT_NE(cut_log.find("Step 4/5"), std::string::npos) << cut_log;
  EXPECT_EQ(cut_log.find("Step 5/5"), std::string::npos) << "the moment came too late: " << cut_log;
  EXPECT_FALSE(path_exists(base + "\\vorn-report.txt"));

  LauncherRun run;
  const SampleGame game = launch(base, kForwarded, run);
  expect_built(base, run, true);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  expect_sample_game(game, kForwardedArgs);
}

}  // namespace

TEST(RealFirstLaunch, ACompileStepCutOffByAPowerLossEndsInTheGameOnTheNextStart) { cut_off_compile_step(false); }
// Cut off by a power loss with half the real compiles done: the next start
// compiles the rest only, links the kept objects with them, and the game runs.
TEST(RealFirstLaunch, ACompileStepCutOffHalfWayIsFinishedFromWhereItStood) {
  const std::string base = make_sample_install("real resumed Rückwall");
  LauncherStart first = start_launcher(base, {"first"});
  std::set<std::string> on_record;
  for (int waited = 0; on_record.size() < 22 && waited < 120000 && !launcher_ended_within(first, 0); waited += 20) {
    Sleep(20);
    on_record = finished_on_record(base);
  }
  end_launcher_and_descendants(first);
  finish_launcher(first);
  end_wine_leftovers_in(base);
  on_record = finished_on_record(base);
  ASSERT_GE(on_record.size(), 22u) << build_log(base);
  ASSERT_LT(on_record.size(), 44u) << "the moment came too late: " << build_log(base);

  LauncherRun run;
  const SampleGame game = launch(base, kForwarded, run);
  expect_built(base, run, true);
  const std::string log = without_crlf(build_log(base));
  EXPECT_NE(log.find("  " + std::to_string(on_record.size()) + " files compiled by an earlier start are kept\n"),
            std::string::npos)
      << log;
  for (const std::string& object : on_record) {
    EXPECT_NE(log.find("\n  kept build\\obj\\" + object + "\n"), std::string::npos) << object;
    EXPECT_EQ(log.find("-o \"" + base + "\\build\\obj\\" + object + "\""), std::string::npos) << object;
  }
  const std::regex compile_command("\n> [^\n]* -c [^\n]*");
  EXPECT_EQ(static_cast<std::size_t>(std::distance(std::sregex_iterator(log.begin(), log.end(), compile_command),
                                                   std::sregex_iterator())),
            44 - on_record.size());
  expect_sample_game(game, kForwardedArgs);
}


// Ended from outside while the real compilers start: a compiler just created
// must still end with the launcher.
TEST(RealFirstLaunch, ACompileStepCutOffByTaskManagerEndsInTheGameOnTheNextStart) { cut_off_compile_step(true); }

// A kit whose step fails: the real tool's own words, under the failing run's
// name, in the log, on the console and in the box's log; nothing of another run.
struct BrokenKit {
  const char* name;
  std::function<void(const std::string& base)> break_kit;
  const char* message;  // of the failure box
  const char* run;      // the failing run's name
  const char* words;    // a regular expression for the tool's line
};

void PrintTo(const BrokenKit& c, std::ostream* out) { *out << c.name; }

class RealFailure : public testing::TestWithParam<BrokenKit> {};

TEST_P(RealFailure, ShowsTheRealToolsWordsInTheFailureBlock) {
  const BrokenKit& c = GetParam();
  const std::string base = make_sample_install(std::string("real broken ") + c.name + " Rückwall");
  c.break_kit(base);
  LauncherRun run;
  launch(base, "", run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_text, failure_box(base, c.message));
  const std::string head = "\n--- " + std::regex_replace(c.run, std::regex("[()]"), "\\$&") + " failed ---\n";
  const std::string log = without_crlf(build_log(base));
  std::smatch block;
  ASSERT_TRUE(std::regex_search(log, block, std::regex(head + "((?:[^\n]*\n)*?)\nERROR: ")))
      << log;
  std::smatch words;
  const std::string body = block[1];
  ASSERT_TRUE(std::regex_search(body, words, std::regex(std::string("[^\n]*") + c.words + "[^\n]*"))) << log;
  EXPECT_EQ(body.find("emit: "), std::string::npos) << body;
  EXPECT_TRUE(on_screen(run, std::string("\n--- ") + c.run + " failed ---\n")) << run.screen;
  EXPECT_TRUE(on_screen(run, words[0].str())) << run.screen;
  EXPECT_TRUE(on_screen(run, std::string("\nERROR: ") + c.message + "\n")) << run.screen;
  EXPECT_FALSE(path_exists(base + "\\vorn.exe"));
}

INSTANTIATE_TEST_SUITE_P(
    Kit, RealFailure,
    testing::Values(
        BrokenKit{"compile",
                  [](const std::string& base) {
                    write_bytes(base + "\\recomp\\runtime\\broken.cpp", "int broken() { return undeclared_name; }\n");
                  },
                  "Compiling the game failed.", "compiling broken.cpp",
                  "broken\\.cpp:1:[0-9]+: error: [^\n]*undeclared_name[^\n]* was not declared in this scope"},
        BrokenKit{"bindings",
                  [](const std::string& base) {
                    // A runtime that states no ABI version: gen_bindings.py refuses it.
                    write_bytes(base + "\\recomp\\runtime\\include\\vorn_runtime.h", "#pragma once\n");
                  },
                  "recompiler (bindings) failed.", "recompiler (bindings)",
                  "gen_bindings: [^\n]*recomp/runtime holds no runtime with an ABI version"},
        BrokenKit{"link", [](const std::string& base) { DeleteFileA((base + "\\recomp\\sdl2\\lib\\libSDL2main.a").c_str()); },
                  "linking failed.", "linking", "cannot find -lSDL2main"}));
