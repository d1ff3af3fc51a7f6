// A real first launch of a game of a thousand lifted functions from an install
// folder whose path is some 100 characters long: its link's command line
// would be too long for Windows, so the objects reach the real linker through
// a response file, and the game they make starts.
#include <gtest/gtest.h>

#include <regex>

#include "build_settings.h"
#include "platform/files.h"
#include "platform/sha1.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/sample/sample_game.h"
#include "tests/sample/sample_install.h"

#ifndef VORN_MANY_INSTALL
#error "VORN_MANY_INSTALL names the install folder of the sample game of many functions as a Windows path"
#endif

namespace {

const std::size_t kLifted = 1000;
// Beside the lifted functions: bindings.cpp, import_stubs.cpp, three runtime
// sources, PVRTDecompress.cpp, miniz.c and stb_vorbis_impl.c.
const std::size_t kJobs = kLifted + 8;
const std::size_t kWindowsCommandLineLimit = 32767;

// A copy of the install folder at a path of about 100 characters, with a blank and a "ü".
std::string make_long_named_install() {
  const std::string bin = harness_bin_dir();
  const std::size_t prefix = bin.rfind('\\') + std::string("\\harness-work\\").size();
  std::string name = "many objects Vorn Rückwall ";
  if (prefix + name.size() < 100) name += std::string(100 - prefix - name.size(), 'x');
  const std::string base = make_work_folder(name);
  copy_tree(VORN_MANY_INSTALL, base);
  return base;
}

}  // namespace

TEST(RealLinkOfManyObjects, LinksAThousandLiftedFunctionsThroughAResponseFileAndStartsTheGame) {
  const std::string base = make_long_named_install();
  DeleteFileA((base + "\\vorn-report.txt").c_str());
  RunOptions options;
  options.tail = "\"a b\" Jürgen";
  options.timeout_ms = 900000;
  const LauncherRun run = run_launcher(base, options);
  const std::string log = without_crlf(build_log(base));
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  const std::string jobs = std::to_string(kJobs);
  EXPECT_TRUE(on_screen(run, "[" + jobs + "/" + jobs + "] compiled\n")) << run.screen;
  EXPECT_NE(log.find("\n  " + jobs + " files, "), std::string::npos) << log.substr(0, 2000);

  // The link's command line fits into one Windows command line and names a response file.
  const std::string::size_type step5 = log.find("\nStep 5/5: linking vorn.exe\n");
  ASSERT_NE(step5, std::string::npos);
  std::smatch link;
  const std::string link_part = log.substr(step5);
  ASSERT_TRUE(std::regex_search(link_part, link, std::regex("\n> ([^\n]*g\\+\\+\\.exe\" [^\n]*)\n"))) << link_part;
  const std::string link_line = link[1];
  EXPECT_LT(link_line.size(), kWindowsCommandLineLimit);
  EXPECT_TRUE(std::regex_search(link_line, std::regex(" \"?@"))) << link_line;
  // The log still names every object that the link was given, in the order of the compile jobs.
  std::size_t objects = 0;
  std::string::size_type at = 0;
  for (const std::string& line : harness_split(log.substr(0, step5), '\n')) {
    const std::string::size_type output = line.rfind(" -o \"");
    if (line.rfind("> ", 0) != 0 || line.find(" -c ") == std::string::npos || output == std::string::npos) continue;
    const std::string object = line.substr(line.rfind('\\') + 1, line.size() - line.rfind('\\') - 2);
    at = link_part.find(object, at);
    ASSERT_NE(at, std::string::npos) << object << " is not in the link's part of the log, in order";
    ++objects;
  }
  EXPECT_EQ(objects, kJobs);

  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"),
            std::string(kLauncherVersion) + " " + sha1_file_hex(base + "\\vorn.app\\vorn") + "\r\n");
  // A game that starts and ran all of them was linked from every object.
  const SampleGame game = wait_for_sample_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.lifted, std::to_string(kLifted));
  EXPECT_EQ(game.args, (std::vector<std::string>{"a b", "Jürgen"}));
  EXPECT_EQ(game.code_page, "65001");
  EXPECT_EQ(game.through_sdl2main, "yes");
  EXPECT_EQ(close_sample_game(game), 0);
}
