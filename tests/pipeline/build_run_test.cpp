// A whole first build through the real launcher: what every child receives,
// what the build leaves behind, and what it clears before each step.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "build_settings.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

using Args = std::vector<std::string>;

Args joined(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The default kit's sources in compile order (largest first) and whether each is C.
const struct {
  const char* source;  // below base_dir
  const char* object;
  bool is_c;
} kCompileOrder[] = {
    {"build\\gen\\lifted_a.cpp", "lifted_a.o", false},
    {"recomp\\runtime\\core.cpp", "core.o", false},
    {"recomp\\runtime\\gfx.cpp", "gfx.o", false},
    {"recomp\\third_party\\pvrtc\\PVRTDecompress.cpp", "PVRTDecompress.o", false},
    {"build\\gen\\lifted_b.cpp", "lifted_b.o", false},
    {"recomp\\third_party\\stb\\stb_vorbis_impl.c", "stb_vorbis_impl.o", true},
    {"recomp\\third_party\\miniz\\miniz.c", "miniz.o", true},
    {"build\\gen\\bindings.cpp", "bindings.o", false},
    {"recomp\\runtime\\audio.cpp", "audio.o", false},
    {"build\\gen\\import_stubs.cpp", "import_stubs.o", false},
};

TEST(BuildRun, EveryChildGetsItsArgumentsWholeAndRunsInTheInstallFolder) {
  const std::string base = make_install_folder("J\xC3\xBCrgen \xCE\xA9 args");
  place_game_binary(base);
  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 0) << run.screen;

  const std::vector<ToolStart> starts = tool_starts(base);
  ASSERT_EQ(starts.size(), 2u + 10u + 2u);
  for (const ToolStart& start : starts) {
    EXPECT_EQ(start.cwd, base) << start.tool;
    EXPECT_EQ(start.path.rfind(base + "\\toolchain\\gcc\\bin;", 0), 0u) << start.path;
  }

  const std::string app = base + "\\vorn.app\\vorn", gen = base + "\\build\\gen";
  const std::vector<ToolStart> python = starts_of(base, "python.exe");
  ASSERT_EQ(python.size(), 2u);
  EXPECT_EQ(python[0].args, (Args{"-I", base + "\\recomp\\tools\\emit.py", app, gen}));
  EXPECT_EQ(python[1].args, (Args{"-I", base + "\\recomp\\tools\\gen_bindings.py", app, gen, base + "\\recomp\\runtime"}));

  const Args includes = {"-I" + base + "\\recomp\\runtime",
                         "-I" + gen,
                         "-I" + base + "\\recomp\\third_party\\miniz",
                         "-I" + base + "\\recomp\\third_party\\pvrtc",
                         "-I" + base + "\\recomp\\third_party\\stb",
                         "-I" + base + "\\recomp\\sdl2\\include\\SDL2"};
  const std::vector<ToolStart> compiles = compile_starts(base);
  ASSERT_EQ(compiles.size(), 10u);
  const std::string obj = base + "\\build\\obj\\";
  Args link_objects = {obj + "utf8_res.o"};
  for (const auto& job : kCompileOrder) {
    const std::string source = base + "\\" + job.source;
    link_objects.push_back(obj + job.object);
    const Args head = job.is_c ? Args{"-O2", "-w"} : Args{"-O1", "-w", "-std=c++17", "-Dmain=SDL_main"};
    const Args expected = joined(joined(head, includes), {"-c", source, "-o", obj + job.object});
    int found = 0;
    for (const ToolStart& start : compiles) {
      if (compiled_source(start) != source) continue;
      ++found;
      EXPECT_EQ(start.tool, job.is_c ? "gcc.exe" : "g++.exe") << source;
      EXPECT_EQ(start.args, expected);
    }
    EXPECT_EQ(found, 1) << source;
  }

  const std::vector<ToolStart> windres = starts_of(base, "windres.exe");
  ASSERT_EQ(windres.size(), 1u);
  EXPECT_EQ(windres[0].args, (Args{"--preprocessor=gcc.exe", "--preprocessor-arg=-E", "--preprocessor-arg=-xc",
                                   "--preprocessor-arg=-DRC_INVOKED", "-Irecomp\\runtime", "recomp\\runtime\\utf8.rc",
                                   "-O", "coff", "-o", "build\\obj\\utf8_res.o"}));

  const ToolStart link = link_start(base);
  EXPECT_EQ(link.tool, "g++.exe");
  EXPECT_EQ(link.args, joined(joined({"-o", base + "\\vorn.exe"}, link_objects),
                              {"-L" + base + "\\recomp\\sdl2\\lib", "-lmingw32", "-lSDL2main", "-l:libSDL2.dll.a",
                               "-lopengl32", "-lpsapi", "-static", "-mwindows", "-Wl,--stack,16777216"}));
  // The windres run comes after every compiler and before the link.
  EXPECT_EQ(starts[12].tool, "windres.exe");
  EXPECT_EQ(starts[13].pid, link.pid);
}

TEST(BuildRun, SuccessLeavesTheStampAndNoIntermediatesThenTheNextLaunchTakesTheFastPath) {
  const std::string base = make_install_folder("Z\xC3\xBCrich \xCE\xA9mega end to end");
  place_game_binary(base);
  const LauncherRun run = run_launcher(base, {"-windowed  \"save slot\" 3"});
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(run.console_seen);
  EXPECT_FALSE(run.box_seen);
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, "\"" + base + "\\vorn.exe\" -windowed  \"save slot\" 3");
  EXPECT_EQ(game.cwd, base);

  EXPECT_FALSE(path_exists(base + "\\build\\gen"));
  EXPECT_FALSE(path_exists(base + "\\build\\obj"));
  EXPECT_FALSE(path_exists(base + "\\build\\step.log"));
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), std::string("1.0 ") + kExpectedDigest + "\r\n");
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt").size(), 46u);

  const int n = compilers_here();
  EXPECT_TRUE(on_screen(run, "  10 files, " + std::to_string(n) + " at a time")) << run.screen;
  EXPECT_TRUE(on_screen(run, "  [ 10/10] compiled\nStep 5/5: linking vorn.exe")) << run.screen;
  const std::string log = build_log(base);
  EXPECT_NE(log.find("\r\n  10 files, " + std::to_string(n) + " at a time\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n  10/10 compiled\r\nStep 5/5: linking vorn.exe\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("] compiled"), std::string::npos) << "the counter stays on the console";
  EXPECT_FALSE(on_screen(run, "  10/10 compiled")) << "the summary stays in the log";

  DeleteFileA((base + "\\game-started.txt").c_str());
  const std::size_t tools = tool_starts(base).size();
  const LauncherRun second = run_launcher(base, {"again"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_FALSE(second.console_seen);
  EXPECT_FALSE(second.box_seen);
  const GameStart again = wait_for_game(base);
  ASSERT_TRUE(again.started);
  EXPECT_EQ(again.command_line, "\"" + base + "\\vorn.exe\" again");
  EXPECT_EQ(tool_starts(base).size(), tools) << "nothing is built";
}

// Leftovers that no record vouches for are never compiled, linked or named; a
// forced build clears build\obj before step 4, any other build writes over what is there.
TEST(BuildRun, LeftoversOfAnEarlierRunAreNeverCompiledAndAForcedBuildRemovesThem) {
  for (const bool forced : {false, true}) {
    SCOPED_TRACE(forced ? "--rebuild" : "a first launch");
    const std::string base = make_install_folder(std::string("leftovers \xC3\xA6") + (forced ? " forced" : ""));
    place_game_binary(base);
    write_bytes(base + "\\build\\gen\\lifted_old.cpp", std::string(9000, 'o'));
    write_bytes(base + "\\build\\obj\\stray.o", "stray");
    write_bytes(base + "\\build\\obj\\0.log", "old job log");
    // The link fails, so build\obj is kept for a look at it.
    set_script(base, {"g++.exe\tvorn.exe\texit=1"});
    RunOptions options;
    if (forced) options.tail = "--rebuild";
    const LauncherRun run = run_launcher(base, options);
    ASSERT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.box_text, failure_box(base, "linking failed."));

    for (const ToolStart& start : compile_starts(base)) {
      EXPECT_EQ(compiled_source(start).find("lifted_old"), std::string::npos);
    }
    EXPECT_EQ(compile_starts(base).size(), 10u);
    const std::string log = build_log(base);
    EXPECT_EQ(log.find("lifted_old"), std::string::npos);
    EXPECT_EQ(log.find("stray"), std::string::npos);
    EXPECT_EQ(folder_names(base + "\\build\\gen"),
              (std::vector<std::string>{"bindings.cpp", "import_stubs.cpp", "lifted_a.cpp", "lifted_b.cpp"}));
    // One object per job, the resource object and the record of the jobs; no job log.
    std::vector<std::string> objects = {"finished_jobs.txt", "utf8_res.o"};
    if (!forced) objects.push_back("stray.o");
    for (const auto& job : kCompileOrder) objects.push_back(job.object);
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(folder_names(base + "\\build\\obj"), objects);
  }
}

}  // namespace
