// A vorn.exe that an antivirus holds for a moment after the link: the start is
// tried again within the bound of held files before the box. Through the
// launcher's own game start with a stand-in for CreateProcessA, run in an
// install folder in the launcher's place.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/launcher/launcher_checks.h"

namespace {

struct HeldStarts {
  int calls = 0;
  unsigned long long span_ms = 0;
};

// An install with a built game whose launcher is the held-game starter.
std::string held_install(const std::string& name) {
  const std::string base = make_install_folder(name);
  place_built_game(base);
  EXPECT_TRUE(CopyFileA((harness_bin_dir() + "\\held_game_starter.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  return base;
}

HeldStarts held_starts(const std::string& base) {
  HeldStarts starts;
  const std::vector<std::string> fields = harness_split(read_bytes(base + "\\held-starts.txt"), '\t');
  if (fields.size() == 2) {
    starts.calls = std::stoi(fields[0]);
    starts.span_ms = std::stoull(fields[1]);
  }
  return starts;
}

}  // namespace

TEST(HeldGame, AStartRefusedOnceWithASharingViolationStartsTheGame) {
  const std::string base = held_install("held once ü");
  const LauncherRun run = run_launcher(base, {"sharing-once level \"a b\""});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_EQ(wait_for_game(base).command_line, quoted_game(base) + " level \"a b\"");
  EXPECT_EQ(held_starts(base).calls, 2);
}

TEST(HeldGame, AStartDeniedForGoodShowsTheBoxAfterTheBound) {
  const std::string base = held_install("denied for good ü");
  const LauncherRun run = run_launcher(base, {"denied-always level"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, "Could not start vorn.exe.");
  EXPECT_EQ(run.box_title, kPlayerBoxTitle);
  EXPECT_FALSE(path_exists(base + "\\game-started.txt"));
  const HeldStarts starts = held_starts(base);
  EXPECT_GT(starts.calls, 2);
  // The launcher sets its bound just before its first try and looks at the
  // clock just after each: the stand-in's first call comes a little after the
  // bound was set, and the last one a little before it ran out, by what a
  // loaded machine makes of "a little" (4 ms were seen).
  EXPECT_GE(starts.span_ms, kHeldFileWaitMs - 250);
  EXPECT_LT(starts.span_ms, 2 * kHeldFileWaitMs);
}
