// Faults of a player's machine: crashing and talkative compilers, files that
// cannot be deleted.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

TEST(PlayerMachine, CrashingCompilerFailsItsJobLikeAnyOther) {
  const std::string base = make_install_folder("crash \xC3\xBC");
  place_game_binary(base);
  // The leading backslash and closing quote tie the rule to the quoted path of core.cpp, so the
  // other compile jobs run as usual.
  set_script(base, {"g++.exe\t\\core.cpp\"\tout=access violation\\n\texit=0xC0000005"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "Compiling the game failed."));
  EXPECT_TRUE(on_screen(run, "\n--- compiling core.cpp failed ---\naccess violation\n")) << run.screen;
  // The journal holds the exit code as a signed 32-bit number: 0xC0000005 is 3221225477, and
  // 3221225477 - 4294967296 = -1073741819.
  EXPECT_NE(read_bytes(base + "\\harness-journal.txt").find("\tg++.exe\t-1073741819\n"), std::string::npos);
  EXPECT_TRUE(every_tool_ended(base));
  // Empty args mean that no g++.exe start named vorn.exe as its output, so the build stopped
  // before the link.
  EXPECT_TRUE(link_start(base).args.empty());
  EXPECT_NE(build_log(base).find("\r\nERROR: Compiling the game failed.\r\n"), std::string::npos);
}

// The numbered lines of the stand-in tool's outfill actions.
std::string numbered_line(long n) {
  // With its eight-digit number the line is 64 bytes long including CR LF, or 63 with a bare LF;
  // the line sizes in the test below rest on this.
  char line[80];
  snprintf(line, sizeof line, "line %08ld of the stand-in tool's long output .............\r\n", n);
  return line;
}

TEST(PlayerMachine, TensOfMegabytesOfOutputReachTheLogWhole) {
  for (const char* fill : {"outfill", "outfillcrlf"}) {
    SCOPED_TRACE(fill);
    const std::string base = make_install_folder(std::string("talkative compiler ") + fill);
    place_game_binary(base);
    const long bytes = 30000000;
    set_script(base, {"g++.exe\t\\gfx.cpp\"\t" + std::string(fill) + "=" + std::to_string(bytes) + "\twrite-o"});
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(run.exit_code, 0) << run.screen;
    const std::string log = build_log(base);
    // Every line lands in the log with CR LF, as the log is a text-mode file.
    const long line_bytes = std::string(fill) == "outfill" ? 63 : 64;
    // For outfill 30000000 / 63 gives 476190 lines, which take 476190 * 64 = 30476160 bytes in the
    // log; for outfillcrlf 30000000 / 64 gives 468750 lines and exactly 30000000 bytes. The
    // division drops a last line that the byte count cuts short.
    const long whole_lines = bytes / line_bytes;
    EXPECT_GE(log.size(), static_cast<std::size_t>(whole_lines * 64));
    EXPECT_NE(log.find(numbered_line(0)), std::string::npos);
    EXPECT_NE(log.find(numbered_line(whole_lines / 2)), std::string::npos);
    EXPECT_NE(log.find(numbered_line(whole_lines - 1)), std::string::npos);
    // A text-mode write turns LF into CR LF, so a CR LF from the tool that was passed on as it
    // stands would end up as CR CR LF.
    EXPECT_EQ(count_of(log, "\r\r\n"), 0u);
    // The pattern leaves out the number so that it matches each line, and a cut last line lacks
    // this ending.
    EXPECT_EQ(count_of(log, "stand-in tool's long output .............\r\n"), static_cast<std::size_t>(whole_lines));
    EXPECT_FALSE(on_screen(run, "stand-in tool's long output"));
  }
}

TEST(PlayerMachine, ReadOnlyStrayFileInTheObjectFolderStaysAndTheBuildStillSucceeds) {
  const std::string base = make_install_folder("read-only stray \xC3\xB8");
  place_game_binary(base);
  const std::string stray = base + "\\build\\obj\\stray.o";
  write_bytes(stray, "kept");
  // Windows refuses to delete a read-only file, so the stray outlives the clearing of the object
  // folder.
  SetFileAttributesA(stray.c_str(), FILE_ATTRIBUTE_READONLY);
  const LauncherRun run = run_launcher(base, {"-x"});
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(compile_starts(base).size(), 10u);
  const ToolStart link = link_start(base);
  ASSERT_FALSE(link.args.empty());
  // The stray lies where the real objects go, so a link that took every .o in the folder would
  // name it here.
  for (const std::string& arg : link.args) EXPECT_EQ(arg.find("stray.o"), std::string::npos);
  EXPECT_EQ(read_bytes(stray), "kept");
  // Only what could not be deleted is left of the object folder.
  EXPECT_EQ(folder_names(base + "\\build\\obj"), std::vector<std::string>{"stray.o"});
  // Without this the file could not be deleted by a later run either.
  SetFileAttributesA(stray.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
