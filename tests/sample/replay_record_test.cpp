// Records a build run for the replay on the host (replay_build.py): the
// launcher builds with the journaling stand-in tool in an install folder that
// holds the sample kit, so the journal holds every command line as the
// launcher passed it, naming the sample kit's real sources.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/sample/sample_install.h"

#ifndef VORN_SAMPLE_GEN
#error "VORN_SAMPLE_GEN names the sources that the sample kit's scripts write, as a Windows path"
#endif

TEST(ReplayRecording, BuildWithTheJournalingToolOverTheSampleKit) {
  const std::string base = make_install_folder("replay Rückwall");
  remove_tree(base + "\\recomp");
  copy_tree(sample_install_dir() + "\\recomp", base + "\\recomp");
  CopyFileA((sample_install_dir() + "\\SDL2.dll").c_str(), (base + "\\SDL2.dll").c_str(), FALSE);
  // The stand-in emit writes the files that the real emit.py writes, at their
  // sizes, so the jobs come in the order of a real build.
  std::string emit = "python.exe\temit.py";
  int lifted = 0;
  for (const std::string& name : folder_names(VORN_SAMPLE_GEN)) {
    if (name.rfind("lifted_", 0) != 0) continue;
    ++lifted;
    emit += "\twrite=build\\gen\\" + name + ":" + std::to_string(read_bytes(std::string(VORN_SAMPLE_GEN) + "\\" + name).size());
  }
  ASSERT_EQ(lifted, 36);
  set_script(base, {emit});
  place_game_binary(base);

  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 0) << run.screen;
  // Two scripts, 44 compilers, windres and the link.
  EXPECT_EQ(tool_starts(base).size(), 48u);
}
