// A real first launch whose link line g++ would take and collect2 would not: a
// game of 200 lifted functions from an install folder so deep that the link line
// is some 32,000 characters, under the 32,766 that one Windows command line takes
// but not under that less what GCC's driver adds for collect2. The objects reach
// the real linker through the response file, and the game they make runs.
#include <gtest/gtest.h>

#include <regex>

#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/pipeline/pipeline_checks.h"
#include "tests/sample/sample_game.h"
#include "tests/sample/sample_install.h"

#ifndef VORN_LINK_LINE_INSTALL
#error "VORN_LINK_LINE_INSTALL names the install folder of the sample game of 200 functions as a Windows path"
#endif

namespace {

const std::size_t kLifted = 200;
// The objects beside the lifted functions' (the sample kit's sources).
const std::vector<std::string> kOtherStems = {"utf8_res", "game_main", "libraries", "lifted_runner", "bindings",
                                              "import_stubs", "PVRTDecompress", "miniz", "stb_vorbis_impl"};

// Today's link line from BASE with these objects (relative to it), every path full and quoted.
std::string full_link_line(const std::string& base, const std::vector<std::string>& objects) {
  std::string line = "\"" + base + "\\toolchain\\gcc\\bin\\g++.exe\" -o \"" + base + "\\vorn.exe\"";
  for (const std::string& object : objects) line += " \"" + base + "\\" + object + "\"";
  return line + " -L\"" + base +
         "\\recomp\\sdl2\\lib\" -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows "
         "-Wl,--stack,16777216";
}

// A copy of the install folder whose link line will be about 32,000 characters
// (the lifted functions' names all have 13 letters), with a blank and a "ü".
std::string make_deep_install() {
  std::vector<std::string> objects;
  for (const std::string& stem : kOtherStems) objects.push_back("build\\obj\\" + stem + ".o");
  objects.insert(objects.end(), kLifted, "build\\obj\\lifted_000000.o");
  const std::string head = harness_bin_dir().substr(0, harness_bin_dir().rfind('\\')) + "\\harness-work\\";
  std::string name = "link line Vorn R\xC3\xBC" "ckwall ";
  while (utf16_length(full_link_line(head + name, objects)) < 32000) name += 'x';
  const std::string base = make_work_folder(name);
  copy_tree(VORN_LINK_LINE_INSTALL, base);
  return base;
}

}  // namespace

TEST(RealLinkOfALongLine, ALineOnlyGxxWouldTakeGoesThroughTheResponseFileAndTheGameRuns) {
  const std::string base = make_deep_install();
  RunOptions options;
  options.tail = "\"a b\" J\xC3\xBCrgen";
  options.timeout_ms = 600000;
  const LauncherRun run = run_launcher(base, options);
  const std::string log = without_crlf(build_log(base));
  ASSERT_EQ(run.exit_code, 0) << run.screen;

  // The objects, as the response file in the log lists them.
  const std::string head = "\n  response file build\\obj\\link_objects.rsp:\n";
  const std::string::size_type listed = log.find(head);
  ASSERT_NE(listed, std::string::npos) << "the link went without a response file";
  std::vector<std::string> objects;
  for (const std::string& line : harness_split(log.substr(listed + head.size()), '\n')) {
    if (line.rfind("build\\\\obj\\\\", 0) != 0) break;
    objects.push_back(std::regex_replace(line, std::regex("\\\\\\\\"), "\\"));
  }
  EXPECT_EQ(objects.size(), kLifted + kOtherStems.size());
  // The line g++ would have got: one Windows command line takes it, collect2's would not.
  const std::size_t length = utf16_length(full_link_line(base, objects));
  EXPECT_GT(length, longest_link_line_without_file(base));
  EXPECT_LE(length, 32766u);
  EXPECT_NE(log.find("\n> \"" + base + "\\toolchain\\gcc\\bin\\g++.exe\" -o \"vorn.exe\" @build\\obj\\link_objects.rsp "
                     "-L\"recomp\\sdl2\\lib\" -lmingw32"),
            std::string::npos)
      << log.substr(listed, 400);

  // A game that starts and ran all of the lifted functions was linked from every object.
  const SampleGame game = wait_for_sample_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.lifted, std::to_string(kLifted));
  EXPECT_EQ(game.args, (std::vector<std::string>{"a b", "J\xC3\xBCrgen"}));
  EXPECT_EQ(game.code_page, "65001");
  EXPECT_EQ(close_sample_game(game), 0);
}
