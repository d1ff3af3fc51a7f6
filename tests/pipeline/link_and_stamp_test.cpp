// Step 5: the resource object, the link in compile order, and the build stamp.
#include "pipeline/link_and_stamp.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "build_settings.h"
#include "pipeline/response_file.h"
#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "sample/toolchain/gcc_response_files.h"
#include "tests/harness/harness.h"
#include "tests/pipeline/pipeline_checks.h"
#include "tests/pipeline/step_harness.h"

namespace {

const std::string kBase = "C:\\Spiele\\Vorn \xC3\x9C \xCE\xA9";

TEST(LinkCommand, ResourceObjectFirstThenTheJobObjectsInListOrder) {
  base_dir = kBase;
  const Workspace ws = make_workspace(kBase);
  const std::string obj = kBase + "\\build\\obj\\";
  JobList list;
  list.obj_dir = ws.obj_dir;
  add_jobs(list, {"C:\\s\\b.cpp"}, false);
  add_jobs(list, {"C:\\s\\a.c"}, true);
  add_jobs(list, {"C:\\s\\c.cpp"}, false);
  EXPECT_EQ(link_command(ws, make_compile_commands(ws), list),
            "\"" + kBase + "\\toolchain\\gcc\\bin\\g++.exe\" -o \"" + kBase + "\\vorn.exe\" \"" + obj +
                "utf8_res.o\" \"" + obj + "b.o\" \"" + obj + "a.o\" \"" + obj + "c.o\" -L\"" + kBase +
                "\\recomp\\sdl2\\lib\" -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows "
                "-Wl,--stack,16777216");
}

TEST(ResponseFileText, OneArgumentALineWithBlanksQuotesAndBackslashesEscaped) {
  EXPECT_EQ(response_file_text({}), "");
  EXPECT_EQ(response_file_text({"a.o"}), "a.o\n");
  EXPECT_EQ(response_file_text({"", "x"}), "\"\"\nx\n");
  EXPECT_EQ(response_file_text({"build\\obj\\lifted_0001.o", "a b.o"}), "build\\\\obj\\\\lifted_0001.o\na\\ b.o\n");
  EXPECT_EQ(response_file_text({"q\"d'\t.o"}), "q\\\"d\\'\\\t.o\n");
  EXPECT_EQ(response_file_text({"R\xC3\xBC" "ckwall.o"}), "R\xC3\xBC" "ckwall.o\n");
}

// Read back by GCC's rules, the file gives every argument whole. (Line ends, which
// no Windows path holds, are left out.)
TEST(ResponseFileText, GccReadsBackExactlyTheArguments) {
  const std::vector<std::string> args = {
      "build\\obj\\utf8_res.o", "C:\\Spiele\\Vorn \xC3\x9C \xCE\xA9\\build\\obj\\a b.o", "trailing\\", "\\\\server\\share\\x.o",
      "it's \"quoted\"", "tab\there", "@not_a_file", "", "$HOME `x`"};
  EXPECT_EQ(gcc_file_arguments(response_file_text(args)), args);
}

TEST(LinkObjects, TheResourceObjectThenTheJobsInListOrderRelativeToTheInstallFolder) {
  base_dir = kBase;
  const Workspace ws = make_workspace(kBase);
  const std::string obj = kBase + "\\build\\obj\\";
  JobList list;
  list.obj_dir = ws.obj_dir;
  add_jobs(list, {"C:\\s\\b.cpp", "C:\\s\\a.c"}, false);
  EXPECT_EQ(link_objects(ws, list),
            (std::vector<std::string>{"build\\obj\\utf8_res.o", "build\\obj\\b.o", "build\\obj\\a.o"}));
  EXPECT_EQ(response_file_path(ws), obj + "link_objects.rsp");
  EXPECT_EQ(relative_to_base("D:\\elsewhere\\x.o"), "D:\\elsewhere\\x.o");
  EXPECT_EQ(relative_to_base(kBase + "x\\y.o"), kBase + "x\\y.o");
}

// Through the response file the objects, the output and the library folder are
// relative to the install folder; the program and the options stay as they are.
TEST(LinkCommand, ThroughTheResponseFileNothingOfOursNamesTheInstallFolder) {
  base_dir = kBase;
  const Workspace ws = make_workspace(kBase);
  EXPECT_EQ(link_command_through_file(ws, make_compile_commands(ws)),
            "\"" + kBase +
                "\\toolchain\\gcc\\bin\\g++.exe\" -o \"vorn.exe\" @build\\obj\\link_objects.rsp -L\"recomp\\sdl2\\lib\" "
                "-lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows -Wl,--stack,16777216");
}

// What collect2 and ld get: the g++ line, twice the 1,483 characters and the 8
// paths of the driver's folder (quoted) that GCC 12's driver was measured to add,
// and 260 for the temporary folder. The driver's folder here is kBase +
// "\toolchain\gcc\bin", 36 characters (the "\xC3\x9C" and the omega count one each).
TEST(LinkerLineLength, TheLineAndWhatTheDriverAddsWithTheMargin) {
  const Workspace ws = make_workspace(kBase);
  EXPECT_EQ(linker_line_length(ws, std::string(1000, 'x')), 1000u + 2 * (1483 + 8 * (36 + 2)) + 260);
  EXPECT_EQ(linker_line_length(ws, "R\xC3\xBC"), 2u + 2 * (1483 + 8 * (36 + 2)) + 260);
  const Workspace deeper = make_workspace(kBase + "\\" + std::string(100, 'd'));
  EXPECT_EQ(linker_line_length(deeper, "x"), 1u + 2 * (1483 + 8 * (137 + 2)) + 260);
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

namespace {

// The sources of a crafted build other than the lifted ones, in link order
// (largest first): the harness's runtime and libraries, and what bindings writes.
const std::vector<std::string> kOtherStems = {"core",  "gfx",      "PVRTDecompress", "stb_vorbis_impl", "miniz",
                                              "bindings", "audio", "import_stubs"};

std::string object_path(const std::string& base, const std::string& stem) {
  return base + "\\build\\obj\\" + stem + ".o";
}

// The link line of today, every object by its full quoted path, for the lifted
// stems in link order.
std::string full_link_line(const std::string& base, const std::vector<std::string>& lifted) {
  std::string line = "\"" + base + "\\toolchain\\gcc\\bin\\g++.exe\" -o \"" + base + "\\vorn.exe\" \"" +
                     object_path(base, "utf8_res") + "\"";
  for (const std::string& stem : lifted) line += " \"" + object_path(base, stem) + "\"";
  for (const std::string& stem : kOtherStems) line += " \"" + object_path(base, stem) + "\"";
  return line + " -L\"" + base +
         "\\recomp\\sdl2\\lib\" -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static -mwindows "
         "-Wl,--stack,16777216";
}

// Lifted stems whose link line is exactly `length` characters long from this
// install folder: as few as fit, each as long as a path allows, the rest spread.
std::vector<std::string> lifted_stems_for(const std::string& base, std::size_t length) {
  const std::size_t per_object = utf16_length(" \"" + object_path(base, "") + "\"");
  // base\build\gen\STEM.cpp within MAX_PATH, as Windows takes a file's path.
  const std::size_t longest = std::min<std::size_t>(120, 259 - utf16_length(base + "\\build\\gen\\.cpp"));
  const std::size_t room = length - utf16_length(full_link_line(base, {}));
  const std::size_t count = (room + per_object + longest - 1) / (per_object + longest);
  const std::size_t letters = room - count * per_object;
  std::vector<std::string> stems;
  for (std::size_t i = 0; i < count; ++i) {
    char head[16];
    snprintf(head, sizeof head, "lifted_%04zu_", i);
    const std::size_t size = letters / count + (i < letters % count ? 1 : 0);
    stems.push_back(head + std::string(size - strlen(head), 'x'));
  }
  return stems;
}

// A build whose emit writes the lifted stems, each larger than every other source
// and each smaller than the one before, so that they are linked in this order.
void script_lifted_sources(const std::string& base, const std::vector<std::string>& stems) {
  std::string emit = "python.exe\temit.py";
  for (std::size_t i = 0; i < stems.size(); ++i) {
    emit += "\twrite=build\\gen\\" + stems[i] + ".cpp:" + std::to_string(3000 + stems.size() - i);
  }
  set_script(base, {emit});
}

// The link's arguments after the output: the objects, then the library options.
std::vector<std::string> link_arguments_after_output(const ToolStart& link) {
  std::vector<std::string> args;
  for (std::size_t i = 2; i < link.args.size() && link.args[i].rfind("-L", 0) != 0; ++i) args.push_back(link.args[i]);
  return args;
}

}  // namespace

// A link goes to g++ with its objects in a response file, relative to the install
// folder as the output and the library folder are then, in link order, whenever
// the line that collect2 would get could pass one Windows command line; a line
// short enough for that stays as it always was. 31,412 and 32,766 characters are
// lines that g++ alone would take; 70,000 is past the 65,535 beyond which Wine cuts
// a command line short instead of refusing it.
TEST(LinkThroughResponseFile, TheLinkGetsEveryObjectInOrderWhateverTheLineLength) {
  const struct {
    const char* folder;
    std::size_t below_limit;  // the line's length below the longest that stays, or 0
    std::size_t length;       // or its length
  } cases[] = {{"link line fits \xC3\xBC", 1, 0},
               {"link line one more \xC3\xBC", 0, 0},
               {"link line 31412 \xC3\xBC", 0, 31412},
               {"link line 32766 \xC3\xBC", 0, 32766},
               {"link line 70000 \xC3\xBC", 0, 70000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string base = make_install_folder(c.folder);
    place_game_binary(base);
    const std::size_t longest = longest_link_line_without_file(base);
    const std::size_t length = c.length ? c.length : longest + 1 - c.below_limit;
    const bool fits = length <= longest;
    ASSERT_LT(longest, 31412u);
    const std::vector<std::string> lifted = lifted_stems_for(base, length);
    const std::string full_line = full_link_line(base, lifted);
    ASSERT_EQ(utf16_length(full_line), length);
    script_lifted_sources(base, lifted);

    const LauncherRun run = run_launcher(base, {"linked"});
    expect_game_started(base, run, "linked");

    std::vector<std::string> objects = {"utf8_res"};
    objects.insert(objects.end(), lifted.begin(), lifted.end());
    objects.insert(objects.end(), kOtherStems.begin(), kOtherStems.end());
    std::vector<std::string> given;
    for (const std::string& stem : objects) {
      given.push_back(fits ? object_path(base, stem) : "build\\obj\\" + stem + ".o");
    }
    // What g++ got, its response file read by GCC's rules.
    const ToolStart link = link_start(base);
    ASSERT_FALSE(link.args.empty()) << "no link started";
    EXPECT_EQ(link.args[1], fits ? base + "\\vorn.exe" : "vorn.exe");
    EXPECT_EQ(link_arguments_after_output(link), given);
    EXPECT_EQ(link.args[given.size() + 2], fits ? "-L" + base + "\\recomp\\sdl2\\lib" : "-Lrecomp\\sdl2\\lib");
    EXPECT_EQ(link.args.back(), "-Wl,--stack,16777216");

    const std::string log = without_crlf(build_log(base));
    if (fits) {
      EXPECT_NE(log.find("\n> " + full_line + "\n"), std::string::npos);
      EXPECT_EQ(log.find("response file"), std::string::npos);
      continue;
    }
    std::string file_text;
    for (const std::string& object : given) file_text += std::regex_replace(object, std::regex("\\\\"), "\\\\") + "\n";
    EXPECT_NE(log.find("\n  response file build\\obj\\link_objects.rsp:\n" + file_text + "> \"" + base +
                       "\\toolchain\\gcc\\bin\\g++.exe\" -o \"vorn.exe\" @build\\obj\\link_objects.rsp "
                       "-L\"recomp\\sdl2\\lib\" -lmingw32 -lSDL2main -l:libSDL2.dll.a -lopengl32 -lpsapi -static "
                       "-mwindows -Wl,--stack,16777216\n"),
              std::string::npos)
        << log.substr(0, 3000);
    EXPECT_EQ(gcc_file_arguments(file_text), given);
  }
}

// A link line that stays too long with its objects in a response file is not
// started: the runner's line, then the step's box.
TEST(LinkThroughResponseFile, ALinkLineThatCannotBeShortenedEndsWithTheStepsBox) {
  const std::string base = make_install_folder("link cannot be shortened \xC3\xBC");
  ASSERT_TRUE(CopyFileA((harness_bin_dir() + "\\overlong_link_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "linking failed."));
  const std::string head = "\"" + base + "\\toolchain\\gcc\\bin\\g++.exe\" -Wl,--defsym,long_option=111";
  EXPECT_TRUE(on_screen(run, "cannot start: " + head)) << run.screen;
  EXPECT_TRUE(on_screen(run, "\nERROR: linking failed.\n")) << run.screen;
  const std::string log = without_crlf(build_log(base));
  EXPECT_NE(log.find("\n  response file build\\obj\\link_objects.rsp:\nbuild\\\\obj\\\\utf8_res.o\n"
                     "build\\\\obj\\\\lifted_a.o\n> " + head),
            std::string::npos)
      << log.substr(0, 2000);
  EXPECT_NE(log.find("\ncannot start: " + head), std::string::npos);
  EXPECT_TRUE(link_start(base).args.empty()) << "the link was started";
}

// A response file that cannot be written (a folder made in its place while
// windres runs): its line, then the step's box; nothing is linked.
TEST(LinkThroughResponseFile, AResponseFileThatCannotBeWrittenEndsWithTheStepsBox) {
  const std::string base = make_install_folder("response file cannot be written \xC3\xBC");
  place_game_binary(base);
  script_lifted_sources(base, lifted_stems_for(base, 40000));
  const std::string script = read_bytes(base + "\\harness-script.txt");
  write_bytes(base + "\\harness-script.txt", "windres.exe\t*\tsignal=rsp-windres\tawait=rsp-made\twrite-o\n" + script);
  HANDLE windres = CreateEventA(nullptr, TRUE, FALSE, "vorn-harness-rsp-windres");
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, "vorn-harness-rsp-made");
  LauncherStart start = start_launcher(base);
  const bool reached = WaitForSingleObject(windres, 120000) == WAIT_OBJECT_0;
  const std::string path = base + "\\build\\obj\\link_objects.rsp";
  CreateDirectoryA(path.c_str(), nullptr);
  SetEvent(made);
  const LauncherRun run = finish_launcher(start);
  CloseHandle(windres);
  CloseHandle(made);
  ASSERT_TRUE(reached) << run.screen;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, "linking failed."));
  EXPECT_TRUE(on_screen(run, "cannot write response file: " + path + "\n\nERROR: linking failed.\n")) << run.screen;
  EXPECT_NE(without_crlf(build_log(base)).find("\ncannot write response file: " + path + "\n\nERROR: linking failed.\n"),
            std::string::npos);
  EXPECT_TRUE(link_start(base).args.empty()) << "the link was started";
}
