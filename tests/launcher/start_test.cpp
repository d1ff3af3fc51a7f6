// The start-up decision and the game start, through the real launcher.
#include <gtest/gtest.h>

#include "tests/bench/bench.h"

TEST(FastPath, StartsTheBuiltGameWithoutConsoleOrLog) {
  const std::string base = make_install_folder("fast path Jürgen Ω");
  place_built_game(base);
  const LauncherRun run = run_launcher(base, {"-fullscreen  x"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.console_seen);
  EXPECT_FALSE(run.box_seen);
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, "\"" + base + "\\vorn.exe\" -fullscreen  x");
  EXPECT_EQ(game.cwd, base);
  EXPECT_TRUE(read_bytes(base + "\\build\\build_log.txt").empty()) << "no log";
}

TEST(FailedBuild, NoGameDataShowsTheBoxAndTheConsole) {
  const std::string base = make_install_folder("no game data ü");
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.console_seen);
  EXPECT_EQ(run.console_title, "Vorn Ruckwall - first-time setup");
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_title, "Vorn Ruckwall");
  EXPECT_EQ(run.box_text, "Put your Vorn Ruckwall v1.0 .ipa file next to VornRuckwall.exe and start it again.\n"
                          "(Game data is not included.)\n\nDetails: " + base + "\\build\\build_log.txt");
  EXPECT_TRUE(on_screen(run, "\nERROR: Put your Vorn Ruckwall v1.0 .ipa file next to VornRuckwall.exe and start it again.\n(Game data is not included.)")) << run.screen;
}
