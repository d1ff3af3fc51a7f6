// Step 5: the resource object, the link in compile order, and the build stamp.
#include "pipeline/link_and_stamp.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "build_settings.h"
#include "launcher/install_folder.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/pipeline/pipeline_checks.h"
#include "tests/pipeline/step_harness.h"

namespace {

const std::string kBase = "C:\\Spiele\\Vorn \xC3\x9C \xCE\xA9";

TEST(LinkCommand, ResourceObjectFirstThenTheJobObjectsInListOrder) {
  base_dir = kBase;
  const Workspace ws = make_workspace(kBase);
  const std::string obj = kBase + "\\build\\obj\\";
  const std::vector<CompileJob> jobs = {{"C:\\s\\b.cpp", obj + "b.o", false},
                                        {"C:\\s\\a.c", obj + "a.o", true},
                                        {"C:\\s\\c.cpp", obj + "c.o", false}};
  EXPECT_EQ(link_command(ws, make_compile_commands(ws), jobs),
            "\"" + kBase + "\\toolchain\\gcc\\bin\\g++.exe\" -o \"" + kBase + "\\vorn.exe\" \"" + obj +
                "utf8_res.o\" \"" + obj + "b.o\" \"" + obj + "a.o\" \"" + obj + "c.o\" -L\"" + kBase +
                "\\recomp\\sdl2\\lib\" -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows "
                "-Wl,--stack,16777216");
}

TEST(WindresCommand, FixedTextWithRelativePaths) {
  EXPECT_EQ(windres_command(make_workspace(kBase)),
            "\"" + kBase + "\\toolchain\\gcc\\bin\\windres.exe\" --preprocessor=gcc.exe --preprocessor-arg=-E "
                           "--preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED -Irecomp\\runtime "
                           "recomp\\runtime\\utf8.rc -O coff -o build\\obj\\utf8_res.o");
}

// The run ended with 0 after starting the game with the tail.
void expect_game_started(const std::string& base, const LauncherRun& run, const std::string& tail) {
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  const GameStart game = wait_for_game(base);
  EXPECT_TRUE(game.started);
  EXPECT_EQ(game.command_line, "\"" + base + "\\vorn.exe\" " + tail);
}

std::string current_stamp() { return std::string(kLauncherVersion) + " " + kExpectedDigest + "\r\n"; }

TEST(Stamp, ForcedRebuildRewritesTheStampAsExactly46Bytes) {
  const std::string base = make_install_folder("stamp rewrite");
  place_built_game(base);
  const std::string stamp = base + "\\build\\stamp.txt";
  write_bytes(stamp, std::string(kLauncherVersion) + " " + kExpectedDigest + " and more that is ignored\n");
  const LauncherRun run = run_launcher(base, {"--rebuild"});
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(run.console_seen);
  const std::string bytes = read_bytes(stamp);
  EXPECT_EQ(bytes.size(), 46u);
  EXPECT_EQ(bytes, current_stamp());
}

// A failed windres links nothing, so the old game and its stamp stay; the stamp
// goes just before the link runs, so no link, failed or cut off, leaves it.
TEST(Stamp, FailedStepFiveKeepsTheOldStampOnlyWhenNothingWasLinked) {
  const struct {
    std::string folder, rule, message;
    bool linked;
  } cases[] = {{"windres fails", "windres.exe\t*\tout=no resources\texit=1", "embedding manifest failed.", false},
               {"link fails", "g++.exe\tvorn.exe\tout=undefined reference\texit=1", "linking failed.", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string base = make_install_folder("stamp kept, " + c.folder);
    place_game_binary(base);
    const std::string old_stamp = "1.0 0123456789012345678901234567890123456789\r\n";
    write_bytes(base + "\\build\\stamp.txt", old_stamp);
    set_script(base, {c.rule});
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.box_text, failure_box(base, c.message));
    EXPECT_EQ(path_exists(base + "\\build\\stamp.txt"), !c.linked);
    EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), c.linked ? "" : old_stamp);
    EXPECT_EQ(!link_start(base).args.empty(), c.linked);
    EXPECT_FALSE(path_exists(base + "\\vorn.exe"));
  }
}

// The old game of an install whose vorn.app went missing: a failed windres
// leaves it startable, and the next start takes the fast path to it.
TEST(Stamp, AFailedWindresLeavesTheOldGameToStart) {
  const std::string base = make_install_folder("windres fails, old game ü");
  place_built_game(base);
  DeleteFileA((base + "\\vorn.app\\vorn").c_str());
  write_bytes(base + "\\game.ipa", ipa_bytes(game_entries()));
  set_script(base, {"windres.exe\t*\texit=1"});
  const std::string old_game = read_bytes(base + "\\vorn.exe");
  const LauncherRun failed = run_launcher(base);
  EXPECT_EQ(failed.box_text, failure_box(base, "embedding manifest failed."));
  EXPECT_EQ(read_bytes(base + "\\vorn.exe"), old_game);
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), current_stamp());

  const LauncherRun again = run_launcher(base, {"old game"});
  EXPECT_FALSE(again.console_seen);
  expect_game_started(base, again, "old game");
}

// A stamp that cannot be written: a folder in its place. (A read-only file is
// no such case: it is the launcher's own, written all the same.)
TEST(Stamp, UnwritableStampStillStartsTheGameAndTheNextLaunchBuildsAgain) {
  const std::string base = make_install_folder("stamp is a folder");
  place_game_binary(base);
  const std::string stamp = base + "\\build\\stamp.txt";
  make_dirs(stamp);
  const LauncherRun first = run_launcher(base, {"level 2"});
  EXPECT_FALSE(first.box_seen);
  expect_game_started(base, first, "level 2");
  DeleteFileA((base + "\\game-started.txt").c_str());

  const std::size_t builds = starts_of(base, "windres.exe").size();
  const LauncherRun second = run_launcher(base);
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_TRUE(second.console_seen) << "no current stamp, so the build runs again";
  EXPECT_EQ(starts_of(base, "windres.exe").size(), builds + 1);
  EXPECT_TRUE(wait_for_game(base).started);
}

// A current stamp that another program holds open without sharing past the
// wait cannot be deleted: no link may run under it, nor an extraction. The
// step ends with its own box; once the stamp is let go, the next start builds.
TEST(Stamp, AStampThatCannotBeDeletedStopsTheStepBeforeItWritesAnything) {
  const struct {
    const char* folder;
    bool app_folder_lost;  // step 1 extracts, so it is step 1 that stops
    std::string message;
  } cases[] = {{"stamp held, link \xC3\xBC", false, "linking failed."},
               {"stamp held, extraction \xC3\xBC", true, "Could not extract the game from the .ipa file."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string base = make_install_folder(c.folder);
    place_built_game(base);
    if (c.app_folder_lost) {
      remove_tree(base + "\\vorn.app");
      write_bytes(base + "\\game.ipa", ipa_bytes(game_entries()));
    }
    const std::string stamp = base + "\\build\\stamp.txt";
    HANDLE holder = CreateFileA(stamp.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const LauncherRun held = run_launcher(base, {c.app_folder_lost ? "held" : "--rebuild held"});
    CloseHandle(holder);
    EXPECT_EQ(held.exit_code, 1);
    EXPECT_EQ(held.box_text, failure_box(base, c.message));
    const std::string log = without_crlf(build_log(base));
    EXPECT_NE(log.find("  cannot remove " + stamp + "\n\nERROR: " + c.message + "\n"), std::string::npos) << log;
    EXPECT_TRUE(on_screen(held, "  cannot remove " + stamp)) << held.screen;
    EXPECT_TRUE(link_start(base).args.empty()) << "linked under the stamp";
    EXPECT_EQ(read_bytes(stamp), current_stamp());
    if (c.app_folder_lost) {
      EXPECT_FALSE(path_exists(base + "\\vorn.app")) << "extracted under the stamp";
    } else {
      EXPECT_FALSE(path_exists(base + "\\vorn.exe")) << "--rebuild deletes the old game first";
    }
    EXPECT_FALSE(path_exists(base + "\\game-started.txt"));

    const LauncherRun next = run_launcher(base, {"free"});
    EXPECT_TRUE(next.console_seen);
    EXPECT_FALSE(next.box_seen) << next.box_text;
    expect_game_started(base, next, "free");
    EXPECT_EQ(read_bytes(base + "\\vorn.exe"), read_bytes(base + "\\harness-game.exe"));
    EXPECT_EQ(read_bytes(stamp), current_stamp());
  }
}

// A read-only vorn.exe (restored from a backup, copied from a disc) is the
// launcher's own: --rebuild deletes it, which Windows and Wine refuse as it stands.
TEST(ReadOnlyGame, ARebuildDeletesIt) {
  const std::string base = make_install_folder("read-only game, rebuild \xC3\xBC");
  place_built_game(base);
  ASSERT_TRUE(SetFileAttributesA((base + "\\vorn.exe").c_str(), FILE_ATTRIBUTE_READONLY));
  set_script(base, {"windres.exe\t*\texit=1"});
  const LauncherRun run = run_launcher(base, {"--rebuild"});
  EXPECT_EQ(run.box_text, failure_box(base, "embedding manifest failed."));
  EXPECT_FALSE(path_exists(base + "\\vorn.exe")) << "--rebuild left the old game";
}

// The link writes over a read-only vorn.exe, which Windows refuses to replace as
// it stands (the stand-in link refuses it too); and a vorn.exe that comes out
// of the link read-only is flushed before the stamp, which Windows opens for
// writing only once it is plain. Wine, run as root, writes over a read-only
// file, so the second shows in what is left: a plain vorn.exe.
TEST(ReadOnlyGame, TheLinkReplacesItAndTheFlushBeforeTheStampReachesIt) {
  const struct {
    const char* name;
    bool old_game_read_only;
    const char* link_extra;
  } cases[] = {{"old game read-only", true, ""}, {"linked read-only", false, "\treadonly-o"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = make_install_folder(std::string("read-only game, ") + c.name + " \xC3\xBC");
    place_game_binary(base);
    const std::string game = base + "\\vorn.exe";
    if (c.old_game_read_only) {
      write_bytes(game, "old game");
      ASSERT_TRUE(SetFileAttributesA(game.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    set_script(base, {std::string("g++.exe\tvorn.exe\tcopy-o=harness-game.exe") + c.link_extra});
    const LauncherRun run = run_launcher(base, {"read-only"});
    EXPECT_FALSE(run.box_seen) << run.box_text;
    expect_game_started(base, run, "read-only");
    EXPECT_EQ(read_bytes(game), read_bytes(base + "\\harness-game.exe"));
    EXPECT_EQ(GetFileAttributesA(game.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), current_stamp());
  }
}

// A vorn.exe that an antivirus holds without sharing from the link on, past
// every wait, cannot be flushed: it gets no stamp, the log says why, and the
// game cannot start. Once it is let go, the next start builds again.
TEST(Stamp, AGameThatCannotBeFlushedGetsNoStampAndTheLogSaysSo) {
  const std::string base = make_install_folder("game not flushed \xC3\xBC");
  place_game_binary(base);
  const std::string held = "game-held-" + std::to_string(GetCurrentProcessId());
  HANDLE let_go = CreateEventA(nullptr, TRUE, FALSE, ("vorn-harness-" + held).c_str());
  set_script(base, {"g++.exe\tvorn.exe\tcopy-o=harness-game.exe\thold-o-until=" + held});
  const LauncherRun run = run_launcher(base);
  SetEvent(let_go);
  CloseHandle(let_go);
  const std::string line = "  cannot flush " + base + "\\vorn.exe to the disk; the next start builds the game again";
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, "Could not start vorn.exe.");
  EXPECT_TRUE(on_screen(run, line)) << run.screen;
  EXPECT_EQ(count_of(build_log(base), line + "\r\n"), 1u) << build_log(base);
  EXPECT_FALSE(path_exists(base + "\\build\\stamp.txt"));

  set_script(base, {});
  // The holder ends a moment after it is let go.
  for (int waited = 0; waited < 10000; waited += 20) {
    HANDLE alone = CreateFileA((base + "\\vorn.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (alone != INVALID_HANDLE_VALUE) {
      CloseHandle(alone);
      break;
    }
    Sleep(20);
  }
  const LauncherRun next = run_launcher(base, {"again"});
  EXPECT_TRUE(next.console_seen) << "no stamp, so the next start builds";
  expect_game_started(base, next, "again");
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), current_stamp());
}

}  // namespace
