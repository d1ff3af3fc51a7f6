// The start-up decision and the game start, through the real launcher.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "platform/files.h"
#include "reporting/messages.h"
#include "tests/harness/harness.h"
#include "tests/launcher/launcher_checks.h"

namespace {

std::string stand_in_game_bytes() { return read_bytes(harness_bin_dir() + "\\stand_in_game.exe"); }

void write_stamp_text(const std::string& base, const std::string& text) {
  write_bytes(base + "\\build\\stamp.txt", text);
}

// What a run that took the fast path leaves: no console, no box, no log.
void expect_fast_path(const LauncherRun& run, const std::string& base) {
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.console_seen) << run.screen;
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_FALSE(path_exists(base + "\\build\\build_log.txt")) << "the fast path writes no log";
}

// What a successful build run leaves: the setup console, the banner first in the log, a current stamp.
void expect_build_path(const LauncherRun& run, const std::string& base) {
  EXPECT_EQ(run.exit_code, 0) << build_log(base);
  EXPECT_TRUE(run.console_seen);
  EXPECT_EQ(run.console_title, kSetupTitle);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_TRUE(begins_with(build_log(base), with_crlf(kBannerText))) << build_log(base);
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), current_stamp_prefix() + "\r\n");
}

}  // namespace

// ---- The command-line tail: "--rebuild" forces a build and is taken out, the rest goes to the game.

struct TailCase {
  const char* name;
  const char* tail;
  bool forces_build;
  const char* game_args;  // what follows the quoted game path and its blank
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TailCase& c, std::ostream* out) { *out << c.name; }

class CommandTail : public testing::TestWithParam<TailCase> {};

TEST_P(CommandTail, GameReceivesTheTailWithoutTheFirstRebuildOption) {
  const TailCase& c = GetParam();
  const std::string base = make_install_folder(std::string("tail ") + c.name);
  // Built, and vorn.app\vorn in place: a forced build needs no .ipa and succeeds.
  place_built_game(base);
  const LauncherRun run = run_launcher(base, {c.tail});
  if (c.forces_build) {
    expect_build_path(run, base);
  } else {
    expect_fast_path(run, base);
  }
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " " + c.game_args);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, CommandTail,
    testing::Values(TailCase{"alone", "--rebuild", true, ""},
                    TailCase{"between", "-a --rebuild -b", true, "-a  -b"},
                    TailCase{"twice", "--rebuild --rebuild", true, " --rebuild"},
                    TailCase{"glued", "--rebuildX", true, "X"},
                    TailCase{"in_quotes", "-name \"x--rebuild y\"", true, "-name \"x y\""},
                    TailCase{"other_case", "--REBUILD", false, "--REBUILD"},
                    TailCase{"empty", "", false, ""},
                    TailCase{"plain", "-w 640  \"a b\" -x", false, "-w 640  \"a b\" -x"}),
    [](const testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

// ---- The start-up test: vorn.exe, vorn.app\vorn and a stamp that begins with version and digest.

struct StartupCase {
  const char* name;
  std::function<void(const std::string& base)> change;  // applied to a built install
  bool fast;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class StartupDecision : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupDecision, TakesTheFastPathOnlyForACurrentBuild) {
  const StartupCase& c = GetParam();
  const std::string base = make_install_folder(std::string("startup ") + c.name);
  place_built_game(base);
  c.change(base);
  const std::string stamp_before = read_bytes(base + "\\build\\stamp.txt");
  const LauncherRun run = run_launcher(base);
  if (c.fast) {
    expect_fast_path(run, base);
    EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), stamp_before);
  } else {
    expect_build_path(run, base);
  }
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " ");
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, StartupDecision,
    testing::Values(
        StartupCase{"stamp_crlf", [](const std::string& b) { write_stamp_text(b, current_stamp_prefix() + "\r\n"); }, true},
        StartupCase{"stamp_lf", [](const std::string& b) { write_stamp_text(b, current_stamp_prefix() + "\n"); }, true},
        StartupCase{"stamp_more_text",
                    [](const std::string& b) { write_stamp_text(b, current_stamp_prefix() + " built on a Tuesday"); },
                    true},
        StartupCase{"stamp_exact_prefix", [](const std::string& b) { write_stamp_text(b, current_stamp_prefix()); }, true},
        StartupCase{"other_version",
                    [](const std::string& b) { write_stamp_text(b, std::string("1.1 ") + kExpectedDigest + "\r\n"); },
                    false},
        StartupCase{"other_digest",
                    [](const std::string& b) {
                      std::string digest = kExpectedDigest;
                      digest[39] = digest[39] == '0' ? '1' : '0';
                      write_stamp_text(b, std::string(kLauncherVersion) + " " + digest + "\r\n");
                    },
                    false},
        StartupCase{"upper_case_digest",
                    [](const std::string& b) {
                      std::string stamp = current_stamp_prefix() + "\r\n";
                      for (char& ch : stamp) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
                      write_stamp_text(b, stamp);
                    },
                    false},
        StartupCase{"stamp_cut_short",
                    [](const std::string& b) {
                      const std::string prefix = current_stamp_prefix();
                      write_stamp_text(b, prefix.substr(0, prefix.size() - 1));
                    },
                    false},
        StartupCase{"stamp_empty", [](const std::string& b) { write_stamp_text(b, ""); }, false},
        StartupCase{"stamp_missing", [](const std::string& b) { DeleteFileA((b + "\\build\\stamp.txt").c_str()); },
                    false},
        StartupCase{"game_missing", [](const std::string& b) { DeleteFileA((b + "\\vorn.exe").c_str()); }, false}),
    [](const testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

TEST(StartupDecision, WithoutVornAppBuildsAndKeepsTheOldGameUntilTheLink) {
  const std::string base = make_install_folder("startup no vorn.app");
  place_built_game(base);
  remove_tree(base + "\\vorn.app");
  // No .ipa either: the build ends in step 1, before any link could replace vorn.exe.
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.console_seen);
  EXPECT_EQ(run.box_text, failure_box(base, kNoGameDataMessage));
  EXPECT_EQ(read_bytes(base + "\\vorn.exe"), stand_in_game_bytes()) << "vorn.exe is not deleted before an unforced build";
  EXPECT_FALSE(wait_for_game(base, 500).started);
}

TEST(StartupDecision, ForcedRebuildDeletesTheOldGameFirst) {
  const std::string base = make_install_folder("startup forced rebuild");
  place_built_game(base);
  set_script(base, {"python.exe\temit.py\texit=1"});
  const LauncherRun run = run_launcher(base, {"--rebuild"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "recompiler (emit) failed."));
  EXPECT_FALSE(path_exists(base + "\\vorn.exe")) << "a forced build deletes vorn.exe before it starts";
  EXPECT_TRUE(path_exists(base + "\\vorn.app\\vorn"));
}

// A launcher whose own path cannot be had whole takes no folder for its own:
// its box says so, whether the game is built or not, and nothing is written
// or started.
TEST(StartupDecision, AnOwnPathThatCannotBeReadWholeIsSaidAndNothingIsDone) {
  for (const bool built : {true, false}) {
    SCOPED_TRACE(built ? "built" : "first launch");
    const std::string base = make_install_folder(std::string("own path cut, ") + (built ? "built" : "first") + " \xC3\xBC");
    if (built) place_built_game(base);
    ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\cut_path_launcher.exe").c_str(),
                          (base + "\\VornRuckwall.exe").c_str(), FALSE));
    const std::vector<std::string> before = tree_names(base);
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(run.console_seen) << run.screen;
    EXPECT_EQ(run.box_text, kModulePathCut);
    EXPECT_FALSE(wait_for_game(base, 500).started);
    EXPECT_EQ(tree_names(base), before);
  }
}

// ---- The game start: the quoted path, base_dir as its folder, the launcher's environment.

TEST(GameStart, FastPathStartsTheGameInItsFolderWithTheLaunchersPath) {
  const std::string base = make_install_folder("fast path Jürgen Ω");
  place_built_game(base);
  const LauncherRun run = run_launcher(base, {"-fullscreen  x"});
  expect_fast_path(run, base);
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, quoted_game(base) + " -fullscreen  x");
  EXPECT_EQ(game.cwd, base);
  EXPECT_TRUE(game.path_set);
  EXPECT_EQ(game.path, own_path()) << "the fast path leaves PATH as it was";
}

TEST(GameStart, AfterABuildTheGameFindsTheCompilersFirstOnItsPath) {
  const std::string base = make_install_folder("built here Jürgen Ω");
  place_game_binary(base);
  const LauncherRun run = run_launcher(base, {"-level 3"});
  expect_build_path(run, base);
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  // The launcher reads its own folder and starts the game in narrow text: Ω
  // survives both only when the launcher's active code page is UTF-8.
  EXPECT_EQ(game.command_line, quoted_game(base) + " -level 3");
  EXPECT_EQ(game.cwd, base);
  EXPECT_EQ(game.path, base + "\\toolchain\\gcc\\bin;" + own_path());
}

TEST(GameStart, APathWithLettersOfManyBytesReachesTheToolsAndTheGameWhole) {
  const std::string base = make_install_folder("many bytes Jürgen Ω");
  place_game_binary(base);
  const std::string player_path = own_path() + ";C:\\Spiele J\xC3\xBCrgen \xCE\xA9 \xE4\xB8\xAD";
  const PlayerVariables set({{"PATH", player_path}});
  const LauncherRun run = run_launcher(base);
  expect_build_path(run, base);
  const std::string expected = base + "\\toolchain\\gcc\\bin;" + player_path;
  for (const ToolStart& start : tool_starts(base)) EXPECT_EQ(start.path, expected) << start.tool;
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.path, expected);
}

TEST(GameStart, WithoutAnyPathTheChildrenSeeOnlyTheCompilerFolder) {
  const std::string base = make_install_folder("no PATH Ω");
  place_game_binary(base);
  RunOptions options;
  options.without_path = true;
  const LauncherRun run = run_launcher(base, options);
  expect_build_path(run, base);
  const std::vector<ToolStart> starts = tool_starts(base);
  ASSERT_FALSE(starts.empty());
  for (const ToolStart& start : starts) {
    EXPECT_EQ(start.path, base + "\\toolchain\\gcc\\bin;") << start.tool;
  }
  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  EXPECT_TRUE(game.path_set);
  EXPECT_EQ(game.path, base + "\\toolchain\\gcc\\bin;") << read_bytes(base + "\\game-started.txt");
}

// ---- A vorn.exe that cannot be started: the box, exit code 1, nothing else.

struct UnstartableCase {
  const char* name;
  std::function<void(const std::string& base)> prepare;
  bool build_path;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const UnstartableCase& c, std::ostream* out) { *out << c.name; }

class UnstartableGame : public testing::TestWithParam<UnstartableCase> {};

TEST_P(UnstartableGame, ShowsTheGameStartBoxAndEndsWithCode1) {
  const UnstartableCase& c = GetParam();
  const std::string base = make_install_folder(std::string("unstartable ") + c.name);
  c.prepare(base);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_title, kPlayerBoxTitle);
  EXPECT_EQ(run.box_text, "Could not start vorn.exe.");
  EXPECT_EQ(run.console_seen, c.build_path);
  if (c.build_path) {
    // The build itself succeeded; the log was closed before the game start failed.
    EXPECT_TRUE(ends_with(build_log(base), " s. Starting the game...\r\n")) << build_log(base);
    EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), current_stamp_prefix() + "\r\n");
  } else {
    EXPECT_FALSE(path_exists(base + "\\build\\build_log.txt"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, UnstartableGame,
    testing::Values(UnstartableCase{"text_file",
                                    [](const std::string& b) {
                                      place_built_game(b);
                                      write_bytes(b + "\\vorn.exe", "this is not a program\r\n");
                                    },
                                    false},
                    UnstartableCase{"folder",
                                    [](const std::string& b) {
                                      place_built_game(b);
                                      DeleteFileA((b + "\\vorn.exe").c_str());
                                      make_dirs(b + "\\vorn.exe");
                                    },
                                    false},
                    UnstartableCase{"garbage_link",
                                    [](const std::string& b) {
                                      place_game_binary(b);
                                      // The link "succeeds" but writes text where the game should be.
                                      set_script(b, {"g++.exe\tvorn.exe\twrite-o"});
                                    },
                                    true}),
    [](const testing::TestParamInfo<UnstartableCase>& info) { return std::string(info.param.name); });

// ---- user32.dll: loaded only to show a box, and only from the system folder.

// By default Wine takes its own user32 wherever a file of that name lies, as
// Windows does for its known DLLs. This setting of the test prefix makes Wine
// load, for VornRuckwall.exe, a user32.dll that it finds on the search path, as
// Windows does for every other DLL; so a search beyond the system folder would
// load the planted one. (Wine does not take WINEDLLOVERRIDES from the
// environment that a Windows program passes to CreateProcess.)
bool let_the_launcher_load_a_found_user32() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\AppDefaults\\VornRuckwall.exe\\DllOverrides", 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const char order[] = "native,builtin";
  const bool set = RegSetValueExA(key, "user32", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order) ==
                   ERROR_SUCCESS;
  RegCloseKey(key);
  return set;
}

// Copies the planted DLL to FOLDER\NAME; when loaded it leaves FOLDER\planted-dll-loaded.txt.
bool plant_dll(const std::string& folder, const std::string& name) {
  return CopyFileA((harness_bin_dir() + "\\planted_dll.dll").c_str(), (folder + "\\" + name).c_str(), FALSE) != 0;
}

TEST(PlantedDll, LeavesItsMarkWhenLoaded) {
  const std::string folder = make_work_folder("planted dll");
  ASSERT_TRUE(plant_dll(folder, "planted.dll"));
  HMODULE module = LoadLibraryA((folder + "\\planted.dll").c_str());
  ASSERT_NE(module, nullptr);
  FreeLibrary(module);
  EXPECT_TRUE(path_exists(folder + "\\planted-dll-loaded.txt"));
}

struct BoxCase {
  const char* name;
  std::function<void(const std::string& base)> prepare;
  std::function<std::string(const std::string& base)> box_text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class PlantedUser32 : public testing::TestWithParam<BoxCase> {};

TEST_P(PlantedUser32, BoxAppearsAndTheUser32BesideTheLauncherIsNotLoaded) {
  const BoxCase& c = GetParam();
  const std::string base = make_install_folder(std::string("planted user32 ") + c.name);
  c.prepare(base);
  ASSERT_TRUE(plant_dll(base, "user32.dll"));
  ASSERT_TRUE(let_the_launcher_load_a_found_user32());
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_title, kPlayerBoxTitle);
  EXPECT_EQ(run.box_text, c.box_text(base));
  EXPECT_EQ(run.box_buttons, "OK|") << "MB_OK";
  EXPECT_EQ(run.box_icon, "error") << "MB_ICONERROR; " << run.box_icon_figures;
  EXPECT_FALSE(path_exists(base + "\\planted-dll-loaded.txt")) << "the launcher loaded the user32.dll beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, PlantedUser32,
    testing::Values(BoxCase{"failure_box", [](const std::string&) {},  // no .ipa: step 1 fails
                            [](const std::string& b) { return failure_box(b, kNoGameDataMessage); }},
                    BoxCase{"game_start_box",
                            [](const std::string& b) {
                              place_built_game(b);
                              write_bytes(b + "\\vorn.exe", "this is not a program\r\n");
                            },
                            [](const std::string&) { return std::string("Could not start vorn.exe."); }}),
    [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// ---- The active code page: UTF-8, from the manifest the launcher and the test programs carry.

TEST(CodePage, ProgramsWithTheManifestRunWithUtf8) {
  EXPECT_EQ(GetACP(), 65001u);
}

TEST(CodePage, LauncherCarriesTheUtf8ManifestAndNothingElse) {
  const std::string launcher = harness_bin_dir() + "\\VornRuckwall.exe";
  HMODULE image = LoadLibraryExA(launcher.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr);
  HRSRC found = FindResourceExA(image, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), 1033);
  ASSERT_NE(found, nullptr) << "RT_MANIFEST 1, language 1033";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
  const std::string manifest(bytes, SizeofResource(image, found));
  FreeLibrary(image);
  EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("compatibility"), std::string::npos);
}
