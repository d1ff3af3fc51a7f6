// A player's machine that says no: a folder that may not be written, a path
// too long for Windows, a disk too small. Each is found out before the build
// writes, and said in one box; the same files in a good folder build.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "pipeline/disk_room.h"
#include "pipeline/path_limits.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "reporting/messages.h"
#include "reporting/report.h"
#include "tests/harness/harness.h"
#include "tests/harness/host_shell.h"
#include "tests/harness/ipa_writer.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

// ---- the pure rules ----

TEST(PathLimits, TheLongestBaseIsTheTightestOfFilesAndNewFolders) {
  struct Case {
    std::size_t file, folder, most;
  } cases[] = {
      {0, 0, 247},    // nothing formed: a new folder's limit is the tighter
      {30, 10, 229},  // \build\gen\lifted_ffffffff.cpp and \build\gen
      {30, 20, 227},  // a folder 12 shorter than the file binds as much
      {100, 10, 159}, {259, 0, 0}, {300, 0, 0}, {0, 247, 0},
  };
  for (const Case& c : cases) {
    PathNeeds needs;
    needs.longest_file = c.file;
    needs.longest_new_folder = c.folder;
    EXPECT_EQ(longest_base_that_fits(needs), c.most) << c.file << " " << c.folder;
  }
}

TEST(PathLimits, CharactersAreCountedAsWindowsCountsThem) {
  EXPECT_EQ(path_characters("C:\\Games"), 8u);
  EXPECT_EQ(path_characters("C:\\G\xC3\xBC"), 5u);          // ü: two bytes, one unit
  EXPECT_EQ(path_characters("C:\\\xE2\x82\xAC"), 4u);       // €: three bytes, one unit
  EXPECT_EQ(path_characters("C:\\\xF0\x9F\x8E\xAE"), 5u);   // a game controller: four bytes, two units
}

TEST(PathLimits, AnExtractedFileNeedsItselfAndItsFolder) {
  PathNeeds needs;
  need_extracted_file(needs, "C:\\G\xC3\xBC\\vorn.app\\Sub\\x.png", "C:\\G\xC3\xBC");
  EXPECT_EQ(needs.longest_file, std::string("\\vorn.app\\Sub\\x.png").size());
  EXPECT_EQ(needs.longest_new_folder, std::string("\\vorn.app\\Sub").size());
}

TEST(PathLimits, TheBuildNeedsItsOwnNamesAndTheKitsLongestFile) {
  const std::string base = make_install_folder("path needs \xC3\xBC");
  const Workspace ws = make_workspace(base);
  // The stand-in kit's longest is \recomp\third_party\pvrtc\PVRTDecompress.cpp.
  EXPECT_EQ(build_path_needs(ws, base).longest_file, 44u);
  const std::string deep = "\\toolchain\\python\\Lib\\site-packages\\pip\\_vendor\\\xC3\xBC_long_module_name.py";
  write_bytes(base + deep, "");
  EXPECT_EQ(build_path_needs(ws, base).longest_file, path_characters(deep));
  // The kit's folders exist: only the build's own are new.
  EXPECT_EQ(build_path_needs(ws, base).longest_new_folder, std::string("\\build\\gen").size());
}

// A GCC laid out as MinGW-w64's, below an install folder: its driver's
// folder, bin, and beside it the compiler's lib\gcc\<target>\<version>.
const char kTarget[] = "x86_64-w64-mingw32";
const char kVersion[] = "13.2.0";
void lay_out_as_mingw(const std::string& base) {
  make_dirs(base + "\\toolchain\\gcc\\lib\\gcc\\" + kTarget + "\\" + kVersion);
}

// How GCC's driver in toolchain\gcc\bin spells its folders, written out here
// as its -v and -print-search-dirs print them.
const std::string kCompilerSpelled = std::string("\\toolchain\\gcc\\bin\\..\\lib\\gcc\\") + kTarget + "\\" + kVersion;
const std::string kRootSpelled = kCompilerSpelled + "\\..\\..\\..\\..";

TEST(PathLimits, AToolchainLaidOutAsMinGWw64sNeedsThePathsItsDriverForms) {
  const std::string t = kTarget, v = kVersion;
  const std::string pb_ds = "\\ext\\pb_ds\\detail\\cc_hash_table_map_\\constructor_destructor_no_store_hash_fn_imps.hpp";
  struct Case {
    const char* name;
    std::string lies;     // a file below toolchain\gcc
    std::string spelled;  // the path, below the install folder, that the toolchain opens it by
    bool laid_out = true;
  } cases[] = {
      {"the compiler's own header", "lib\\gcc\\" + t + "\\" + v + "\\include\\c++" + pb_ds,
       kCompilerSpelled + "\\include\\c++" + pb_ds},
      {"the target's header", t + "\\include\\c++\\" + v + pb_ds,
       kRootSpelled + "\\" + t + "\\include\\c++\\" + v + pb_ds},
      {"a header of the install's include", "include\\c++\\" + v + pb_ds,
       kRootSpelled + "\\include\\c++\\" + v + pb_ds},
      {"a compiler program", "libexec\\gcc\\" + t + "\\" + v + "\\plugin\\gengtype_long_program_name.exe",
       "\\toolchain\\gcc\\bin\\..\\libexec\\gcc\\" + t + "\\" + v + "\\plugin\\gengtype_long_program_name.exe"},
      {"the assembler", t + "\\bin\\as.exe", kRootSpelled + "\\" + t + "\\bin\\as.exe"},
      {"a library of the target", t + "\\lib\\libapi-ms-win-core-long-library-name.a",
       kRootSpelled + "\\" + t + "\\lib\\libapi-ms-win-core-long-library-name.a"},
      {"a library of the install", "lib\\libmingwex-long-library-name.a",
       kCompilerSpelled + "\\..\\..\\..\\libmingwex-long-library-name.a"},
      // Folders the driver never searches, and below a library folder: as they lie.
      {"a file the driver never opens", "share\\doc\\gcc\\a-long-page-of-the-manual-that-no-compile-reads.html",
       "\\toolchain\\gcc\\share\\doc\\gcc\\a-long-page-of-the-manual-that-no-compile-reads.html"},
      {"below a library folder", "lib\\python3.11\\site-packages\\a-long-module-that-no-link-reads.py",
       "\\toolchain\\gcc\\lib\\python3.11\\site-packages\\a-long-module-that-no-link-reads.py"},
      // Without lib\gcc\<target>\<version> there is no GCC to reach it another way.
      {"a toolchain laid out otherwise", "include\\c++\\" + v + pb_ds, "\\toolchain\\gcc\\include\\c++\\" + v + pb_ds,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = make_install_folder(std::string("gcc paths \xC3\xBC ") + c.name);
    if (c.laid_out) lay_out_as_mingw(base);
    write_bytes(base + "\\toolchain\\gcc\\" + c.lies, "");
    EXPECT_EQ(build_path_needs(make_workspace(base), base).longest_file, c.spelled.size()) << c.spelled;
  }
}

TEST(DiskRoom, ExtractionTakesWholeClustersLessWhatTheFilesItWritesOverGiveBack) {
  const unsigned long long kib = 1024;
  struct Case {
    const char* what;
    std::vector<ExtractedFile> files;
    unsigned long long cluster, room;
  } cases[] = {
      {"nothing", {}, 4 * kib, kMegabyte},
      {"4 KiB clusters", {{1, 0}, {4096, 0}, {4097, 0}, {0, 0}}, 4 * kib, kMegabyte + 4096 + 4096 + 8192},
      {"exFAT's 128 KiB clusters", {{1, 0}, {4096, 0}, {4097, 0}, {0, 0}}, 128 * kib, kMegabyte + 3 * 128 * kib},
      {"a large file", {{24 * kMegabyte, 0}}, 4 * kib, 25 * kMegabyte},
      {"a file written over by itself", {{24 * kMegabyte, 24 * kMegabyte}}, 4 * kib, kMegabyte},
      {"a cut-off extraction's first file", {{10 * kMegabyte, 10 * kMegabyte}, {10 * kMegabyte, 0}}, 4 * kib,
       11 * kMegabyte},
      {"a file that shrinks later gives nothing to the one before",
       {{10 * kMegabyte, 0}, {0, 10 * kMegabyte}}, 4 * kib, 11 * kMegabyte},
      {"a file that shrinks first gives to the one after", {{0, 10 * kMegabyte}, {10 * kMegabyte, 0}}, 4 * kib,
       kMegabyte},
      {"a small file over a small one, in clusters", {{1, 100}}, 128 * kib, kMegabyte},
  };
  for (const Case& c : cases) EXPECT_EQ(room_to_extract(c.files, c.cluster), c.room) << c.what;
}

TEST(DiskRoom, TheBuildTakesAFloorOrAMultipleOfTheGameWithItsFilesInClustersAndTheCompilersTheirShare) {
  const unsigned long long kib = 1024;
  struct Case {
    unsigned long long binary, cluster, room;
  } cases[] = {
      {0, 4 * kib, 64 * kMegabyte},
      {kMegabyte, 4 * kib, 64 * kMegabyte},  // 63 bytes a byte of it
      {10 * kMegabyte, 4 * kib, 630 * kMegabyte},
      {10 * kMegabyte, 512, 630 * kMegabyte},  // small clusters take less than the measured pages
      // the kit's 125 files and 5,700 a MiB of the game, each a cluster less 4 KiB more
      {10 * kMegabyte, 128 * kib, 630 * kMegabyte + (125 + 57000) * 124 * kib},
      {0, 128 * kib, 64 * kMegabyte},
  };
  for (const Case& c : cases) EXPECT_EQ(room_to_build(c.binary, c.cluster), c.room) << c.binary << " " << c.cluster;
  EXPECT_EQ(room_for_temporary_files(0), 16 * kMegabyte);
  EXPECT_EQ(room_for_temporary_files(16), 256 * kMegabyte);
}

TEST(DiskRoom, AFullDiskAndAUsedUpQuotaAreBothNoRoomLeft) {
  struct Case {
    unsigned long error;
    bool full;
  } cases[] = {{ERROR_DISK_FULL, true},     {ERROR_HANDLE_DISK_FULL, true}, {1295, true},  // ERROR_DISK_QUOTA_EXCEEDED
               {ERROR_ACCESS_DENIED, false}, {ERROR_SHARING_VIOLATION, false}, {0, false}};
  for (const Case& c : cases) EXPECT_EQ(is_disk_full_error(c.error), c.full) << c.error;
}

TEST(DiskRoom, NeedsOnOneDriveAddUp) {
  const std::vector<RoomNeed> needs = {{"C:\\Games\\V", 100, "a"}, {"D:\\Temp", 20, "b"}, {"C:\\Temp", 3, "c"}};
  const std::vector<RoomNeed> merged = needs_by_drive(needs, {"C:\\", "D:\\", "C:\\"}, "a and c");
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].folder, "C:\\Games\\V");
  EXPECT_EQ(merged[0].bytes, 103u);
  EXPECT_STREQ(merged[0].what, "a and c");
  EXPECT_EQ(merged[1].bytes, 20u);
  EXPECT_STREQ(merged[1].what, "b");
}

// ---- through the launcher ----

// A folder mounted by the host for one test and let go of at its end.
struct HostMount {
  std::string host;
  HostMount(const std::string& folder, const std::string& how) : host(host_path(folder)) {
    EXPECT_EQ(run_on_host(how + " '" + host + "'"), 0) << how << " " << host;
  }
  ~HostMount() { run_on_host("umount -l '" + host + "'"); }
};

// The box and the state of a start that was refused before any tool ran.
void expect_refused_before_any_tool(const LauncherRun& run, const std::string& box, const std::string& base,
                                    const std::vector<std::string>& tree_before) {
  EXPECT_EQ(run.exit_code, 1) << run.screen;
  EXPECT_EQ(run.box_text, box);
  EXPECT_TRUE(tool_starts(base).empty());
  // The game's files as they were: only the launcher's own lock and log are new.
  std::vector<std::string> after = tree_names(base);
  for (const char* own : {"build\\", "build\\build_log.txt", "build\\setup.lock"}) {
    const auto at = std::find(after.begin(), after.end(), own);
    if (at != after.end() && std::find(tree_before.begin(), tree_before.end(), own) == tree_before.end()) {
      after.erase(at);
    }
  }
  EXPECT_EQ(after, tree_before);
}

TEST(MachineLimits, AFolderThatMayNotBeWrittenSaysSoAndTheSameFilesBuildOnceItMay) {
  const std::string base = make_install_folder("read-only folder \xC3\xBC");
  ASSERT_TRUE(write_ipa(base + "\\game.ipa", game_entries()));
  const std::string ipa = read_bytes(base + "\\game.ipa");
  const std::vector<std::string> before = tree_names(base);
  {
    HostMount mount(base, "mount --bind '" + host_path(base) + "' '" + host_path(base) + "' && mount -o remount,bind,ro");
    const LauncherRun run = run_launcher(base);
    expect_refused_before_any_tool(run, formatted(kFolderNotWritable, base.c_str()), base, before);
    EXPECT_FALSE(run.console_seen);
    EXPECT_EQ(tree_names(base), before);
  }
  EXPECT_EQ(read_bytes(base + "\\game.ipa"), ipa);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_TRUE(wait_for_game(base).started);
}

TEST(MachineLimits, ABuiltGameInAFolderThatMayNotBeWrittenStillStarts) {
  const std::string base = make_install_folder("read-only built \xC3\xBC");
  place_built_game(base);
  const std::vector<std::string> before = tree_names(base);
  // The game records its start beside the folder, which it may not write; the
  // launcher hands its environment on to the game.
  const std::string records = make_work_folder("read-only built, the game's records \xC3\xBC");
  SetEnvironmentVariableA("VORN_HARNESS_GAME_RECORDS", records.c_str());
  HostMount mount(base, "mount --bind '" + host_path(base) + "' '" + host_path(base) + "' && mount -o remount,bind,ro");
  const LauncherRun run = run_launcher(base, {"--read-only"});
  const GameStart game = wait_for_game(records);
  SetEnvironmentVariableA("VORN_HARNESS_GAME_RECORDS", nullptr);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_FALSE(run.console_seen);
  ASSERT_TRUE(game.started);
  EXPECT_EQ(game.command_line, "\"" + base + "\\vorn.exe\" --read-only");
  EXPECT_EQ(game.cwd, base);
  EXPECT_EQ(tree_names(base), before);
}

// An install folder whose path has length characters (path_characters), the
// blank and "ü" in it, below the harness's work area; its folders below that
// are named with letter, or with plain ASCII letters without one.
std::string deep_install_folder(const std::string& name, std::size_t length, const std::string& letter = "") {
  make_work_folder(name);
  const std::string base = make_install_folder(name_of_length(name, length, letter));
  EXPECT_EQ(path_characters(base), length);
  return base;
}

// A folder that fits Windows' paths in characters but not in the bytes of
// MAX_PATH (a Cyrillic letter takes two in UTF-8) is the launcher's whole: the
// game builds and starts there, and the path check counts it whole.
TEST(MachineLimits, AFolderOfMoreBytesThanMaxPathIsTakenWhole) {
  const std::string cyrillic = "\xD0\xB6";  // ж
  struct Case {
    const char* name;
    std::size_t base_length;
    bool builds;
  } cases[] = {{"many bytes, too deep", 230, false}, {"many bytes", 175, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = deep_install_folder(c.name, c.base_length, cyrillic);
    ASSERT_GT(base.size() + std::string("\\VornRuckwall.exe").size(), std::size_t{MAX_PATH});
    ASSERT_TRUE(write_ipa(base + "\\game.ipa", game_entries()));
    const std::vector<std::string> before = tree_names(base);
    const LauncherRun run = run_launcher(base, {"--deep"});
    if (!c.builds) {
      const std::size_t most = longest_base_that_fits(build_path_needs(make_workspace(base), base));
      expect_refused_before_any_tool(run, formatted(kPathTooLong, base.c_str(), c.base_length, most), base, before);
      continue;
    }
    EXPECT_EQ(run.exit_code, 0) << run.screen << run.box_text;
    EXPECT_FALSE(run.box_seen) << run.box_text;
    const GameStart game = wait_for_game(base);
    ASSERT_TRUE(game.started);
    EXPECT_EQ(game.command_line, "\"" + base + "\\vorn.exe\" --deep");
    EXPECT_EQ(game.cwd, base);
  }
}

TEST(MachineLimits, APathTooLongForWindowsIsSaidBeforeItIsFormed) {
  // The stand-in kit fits install folders of up to 215 characters.
  const std::size_t kit_most = kLongestFilePath - 44;
  struct Case {
    const char* name;
    std::size_t base_length;
    std::size_t file_suffix;  // of the .ipa's longest entry below the install folder; 0 for none
    bool builds;
    std::size_t most;
  } cases[] = {
      {"kit too deep", kit_most + 1, 0, false, kit_most},
      {"entry at the limit", 200, kLongestFilePath - 200, true, 0},
      {"entry past the limit", 200, kLongestFilePath - 199, false, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = deep_install_folder(c.name, c.base_length);
    std::vector<IpaEntry> entries = game_entries();
    if (c.file_suffix) {
      // \vorn.app\ and the name
      entries.push_back({std::string("Payload/vorn.app/") + std::string(c.file_suffix - 10, 'n'), "long"});
    }
    ASSERT_TRUE(write_ipa(base + "\\game.ipa", entries));
    const std::vector<std::string> before = tree_names(base);
    const LauncherRun run = run_launcher(base);
    if (c.builds) {
      EXPECT_EQ(run.exit_code, 0) << run.screen << run.box_text;
      EXPECT_TRUE(wait_for_game(base).started);
      continue;
    }
    const std::string message = formatted(kPathTooLong, base.c_str(), c.base_length, c.most);
    // Found before the build when the build's own files would not fit: no log then.
    const bool before_the_log = c.file_suffix == 0;
    expect_refused_before_any_tool(run, before_the_log ? message : failure_box(base, message), base, before);
    if (!before_the_log) {
      EXPECT_NE(build_log(base).find(with_crlf("ERROR: " + message)), std::string::npos);
    }
  }
}

TEST(MachineLimits, APathThatFitsAsTheToolchainLiesButNotAsItsGccFormsItIsSaidBeforeItIsFormed) {
  // The target's C++ configuration header, which every compile of C++ includes;
  // the driver's path to it is 53 characters longer than the header's own.
  const std::string header = std::string(kTarget) + "\\include\\c++\\" + kVersion + "\\" + kTarget +
                             "\\bits\\c++config_of_a_long_name.h";
  const std::size_t most = kLongestFilePath - (kRootSpelled + "\\" + header).size();
  for (const std::size_t length : {most, most + 1}) {
    SCOPED_TRACE(length);
    const std::string base = deep_install_folder("gcc detour " + std::to_string(length), length);
    lay_out_as_mingw(base);
    write_bytes(base + "\\toolchain\\gcc\\" + header, "");
    place_game_binary(base);
    const std::vector<std::string> before = tree_names(base);
    const LauncherRun run = run_launcher(base);
    if (length == most) {
      EXPECT_EQ(run.exit_code, 0) << run.screen << run.box_text;
      EXPECT_TRUE(wait_for_game(base).started);
      continue;
    }
    expect_refused_before_any_tool(run, formatted(kPathTooLong, base.c_str(), length, most), base, before);
    EXPECT_FALSE(run.console_seen);
    EXPECT_FALSE(path_exists(base + "\\build\\build_log.txt"));
  }
}

// Game data that deflates some 20 to 1, as no real game's does better and
// well within what the extraction believes of a deflated entry.
std::string game_data_of(std::size_t bytes) {
  std::string data;
  data.reserve(bytes);
  char line[64];
  for (unsigned n = 0; data.size() < bytes; ++n) {
    for (int i = 0; i < 8; ++i) data.append(line, static_cast<std::size_t>(snprintf(line, sizeof line, "%07x", n)));
    data += '\n';
  }
  data.resize(bytes);
  return data;
}

TEST(MachineLimits, AFolderReachedThroughALinkIsOnTheDriveOfItsTargetByNameVolumeAndRoom) {
  const std::string top = make_work_folder("linked drive \xC3\xBC");
  const std::string target = top + "\\mounted";
  make_dirs(target);
  HostMount mount(target, "mount -t tmpfs -o size=8m tmpfs");
  make_dirs(target + "\\Vorn R\xC3\xBC" "ckwall");
  // A link beside the drive's folder, as a junction from C: to another drive.
  ASSERT_EQ(run_on_host("ln -sfn '" + host_path(target) + "' '" + host_path(top) + "/link'"), 0);
  const DiskSpace direct = disk_space_of(target + "\\Vorn R\xC3\xBC" "ckwall");
  const DiskSpace linked = disk_space_of(top + "\\link\\Vorn R\xC3\xBC" "ckwall");
  ASSERT_TRUE(direct.known && linked.known);
  EXPECT_EQ(linked.drive, direct.drive);
  EXPECT_EQ(linked.volume, direct.volume);
  EXPECT_EQ(linked.cluster_bytes, direct.cluster_bytes);
  EXPECT_NE(linked.drive, disk_space_of(top).drive);
  EXPECT_LE(linked.free_bytes, 8 * kMegabyte);
}

TEST(MachineLimits, ADiskTooSmallForTheGameDataSaysHowMuchAndBuildsOnceThereIsRoom) {
  const std::string base = make_work_folder("small disk \xC3\xBC");
  HostMount mount(base, "mount -t tmpfs -o size=8m tmpfs");
  make_install_folder("small disk \xC3\xBC");
  std::vector<IpaEntry> entries = game_entries();
  entries.push_back({"Payload/vorn.app/data.pak", game_data_of(24 * kMegabyte)});
  ASSERT_TRUE(write_ipa(base + "\\game.ipa", entries));
  const std::vector<std::string> before = tree_names(base);
  const DiskSpace space = disk_space_of(base);
  ASSERT_TRUE(space.known);
  const LauncherRun run = run_launcher(base);
  // 24 MiB, four small files, the log: 26 MB; the log's few bytes free no megabyte.
  const std::string message = formatted(kNoRoom, space.drive.c_str(), kRoomForGameData, 26ull, space.free_bytes / kMegabyte);
  expect_refused_before_any_tool(run, failure_box(base, message), base, before);
  EXPECT_FALSE(path_exists(base + "\\build\\extracting.txt"));

  ASSERT_EQ(run_on_host("mount -o remount,size=400m '" + mount.host + "'"), 0);
  const LauncherRun again = run_launcher(base);
  EXPECT_EQ(again.exit_code, 0) << again.screen << again.box_text;
  EXPECT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\data.pak").size(), 24 * kMegabyte);
}

TEST(MachineLimits, AFileOfTheGameThatRunsOutOfRoomSaysTheDiskIsFullAndTheNextStartExtractsWhole) {
  const std::string base = make_work_folder("full disk \xC3\xBC");
  HostMount mount(base, "mount -t tmpfs -o size=16m tmpfs");
  make_install_folder("full disk \xC3\xBC");
  ASSERT_TRUE(write_ipa(base + "\\game.ipa", game_entries()));
  // Room in bytes, but names for no more than the build folder, its lock, log
  // and marker, and vorn.app: the first file of the game finds the disk full.
  ASSERT_EQ(run_on_host("mount -o remount,nr_inodes=$(( $(df --output=iused '" + mount.host + "' | tail -1) + 5 )) '" +
                        mount.host + "'"),
            0);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.box_text, failure_box(base, formatted(kDiskFull, disk_space_of(base).drive.c_str())));
  EXPECT_TRUE(on_screen(run, "  no room left on the disk for Payload/vorn.app/")) << run.screen;
  EXPECT_FALSE(on_screen(run, "failed to extract"));
  EXPECT_TRUE(tool_starts(base).empty());

  ASSERT_EQ(run_on_host("mount -o remount,nr_inodes=100000,size=400m '" + mount.host + "'"), 0);
  const LauncherRun again = run_launcher(base);
  EXPECT_EQ(again.exit_code, 0) << again.screen << again.box_text;
  EXPECT_TRUE(on_screen(again, "  the last extraction did not finish; extracting again")) << again.screen;
  EXPECT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(tree_names(base + "\\vorn.app"), (std::vector<std::string>{"Info.plist", "Sub\\", "Sub\\x.png", "vorn"}));
}

TEST(MachineLimits, ADiskTooSmallForTheBuildIsSaidBeforeStepThree) {
  const std::string base = make_work_folder("small build disk \xC3\xBC");
  HostMount mount(base, "mount -t tmpfs -o size=40m tmpfs");
  make_install_folder("small build disk \xC3\xBC");
  place_game_binary(base);
  const std::vector<std::string> before = tree_names(base);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.box_text.find("There is not enough room on the drive "), std::string::npos) << run.box_text;
  EXPECT_NE(run.box_text.find(" MB are needed and "), std::string::npos) << run.box_text;
  EXPECT_TRUE(tool_starts(base).empty());
  EXPECT_FALSE(on_screen(run, "Step 3/5"));
}

TEST(MachineLimits, WhatAnEarlierBuildLeftInItsFoldersCountsAsRoomForTheBuild) {
  const std::string base = make_work_folder("leftovers disk \xC3\xBC");
  HostMount mount(base, "mount -t tmpfs -o size=100m tmpfs");
  make_install_folder("leftovers disk \xC3\xBC");
  place_game_binary(base);
  // Less than the build's 64 MiB free beside them; the steps delete them first.
  write_bytes(base + "\\build\\obj\\core.o", std::string(40 * kMegabyte, 'o'));
  write_bytes(base + "\\build\\gen\\lifted_a.cpp", std::string(20 * kMegabyte, 'g'));
  ASSERT_LT(disk_space_of(base).free_bytes, 64 * kMegabyte);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen << run.box_text;
  EXPECT_TRUE(wait_for_game(base).started);
}

TEST(MachineLimits, ADiskThatFillsWhileCompilingFailsTheStepAndTheNextStartFinishesTheBuild) {
  const std::string base = make_work_folder("filling disk \xC3\xBC");
  HostMount mount(base, "mount -t tmpfs -o size=100m tmpfs");
  make_install_folder("filling disk \xC3\xBC");
  place_game_binary(base);
  // Room for the launcher's check, none for this object.
  set_script(base, {"g++.exe\t\\core.cpp\"\twrite=build\\obj\\core.o:150000000"});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1) << run.screen;
  EXPECT_EQ(run.box_text, failure_box(base, "Compiling the game failed."));

  const std::set<std::string> finished = finished_on_record(base);
  EXPECT_EQ(finished.count("core.o"), 0u);

  ASSERT_EQ(run_on_host("mount -o remount,size=400m '" + mount.host + "'"), 0);
  write_bytes(base + "\\harness-journal.txt", "");
  const LauncherRun again = run_launcher(base);
  EXPECT_EQ(again.exit_code, 0) << again.screen << again.box_text;
  EXPECT_TRUE(wait_for_game(base).started);
  // What the first start finished is kept; core.cpp and the rest compile.
  const std::vector<ToolStart> compiles = compile_starts(base);
  EXPECT_EQ(compiles.size(), 10u - finished.size());
  for (const ToolStart& start : compiles) {
    const std::string source = compiled_source(start);
    const std::string stem = source.substr(source.rfind('\\') + 1, source.rfind('.') - source.rfind('\\') - 1);
    EXPECT_EQ(finished.count(stem + ".o"), 0u) << source;
  }
  EXPECT_FALSE(link_start(base).args.empty());
}

// ---- a drive that Wine cannot make: exFAT's clusters and a quota, through the drive's calls ----

// An install folder whose launcher is told by its drive that it is exFAT, in
// clusters of 128 KiB, with 40 MiB left by this user's quota.
std::string exfat_install_folder(const std::string& name) {
  const std::string base = make_install_folder(name);
  EXPECT_TRUE(CopyFileA((harness_bin_dir() + "\\exfat_quota_launcher.exe").c_str(),
                        (base + "\\VornRuckwall.exe").c_str(), FALSE));
  return base;
}

// Game data of many small files, as a game's scripts and levels are.
std::vector<IpaEntry> entries_with_small_files(std::size_t count) {
  std::vector<IpaEntry> entries = game_entries();
  for (std::size_t i = 0; i < count; ++i) {
    entries.push_back({"Payload/vorn.app/levels/" + std::to_string(i) + ".lvl", std::string(1024, 'l')});
  }
  return entries;
}

TEST(MachineLimits, OnExFatEachFileOfTheGameTakesAWholeClusterAndTheQuotaIsTheRoomLeft) {
  // 403 files of the game: 403 clusters of 128 KiB and the log's 1 MiB, 51.4 MB,
  // where clusters of 4 KiB would take 2.6 MB.
  const std::string base = exfat_install_folder("exfat game data \xC3\xBC");
  ASSERT_TRUE(write_ipa(base + "\\game.ipa", entries_with_small_files(400)));
  const std::vector<std::string> before = tree_names(base);
  const LauncherRun run = run_launcher(base);
  const std::string message =
      formatted(kNoRoom, disk_space_of(base).drive.c_str(), kRoomForGameData, 52ull, 40ull);
  expect_refused_before_any_tool(run, failure_box(base, message), base, before);

  // The same archive on the drive as Wine has it.
  const std::string plain = make_install_folder("exfat game data plain \xC3\xBC");
  ASSERT_TRUE(write_ipa(plain + "\\game.ipa", entries_with_small_files(400)));
  const LauncherRun built = run_launcher(plain);
  EXPECT_EQ(built.exit_code, 0) << built.screen << built.box_text;
  EXPECT_TRUE(wait_for_game(plain).started);
}

TEST(MachineLimits, OnExFatWhatStepThreeEmptiesCountsInWholeClusters) {
  struct Case {
    const char* name;
    std::size_t leftovers;  // sources of 100 bytes an earlier run left in build\gen
    bool builds;
  } cases[] = {
      // The build's 64 MiB against the quota's 40.
      {"exfat build without leftovers \xC3\xBC", 0, false},
      // 200 clusters of 128 KiB come back: 65 MiB.
      {"exfat build with leftovers \xC3\xBC", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = exfat_install_folder(c.name);
    place_game_binary(base);
    for (std::size_t i = 0; i < c.leftovers; ++i) {
      write_bytes(base + "\\build\\gen\\lifted_" + std::to_string(i) + ".cpp", std::string(100, 'g'));
    }
    const LauncherRun run = run_launcher(base);
    if (c.builds) {
      EXPECT_EQ(run.exit_code, 0) << run.screen << run.box_text;
      EXPECT_TRUE(wait_for_game(base).started);
      continue;
    }
    EXPECT_EQ(run.box_text, failure_box(base, formatted(kNoRoom, disk_space_of(base).drive.c_str(), kRoomForBuild,
                                                         64ull, 40ull)));
    EXPECT_TRUE(tool_starts(base).empty());
  }
}

TEST(MachineLimits, AfterAFullDiskTheFilesOfTheGameAlreadyThereAreWrittenOverInPlaceAndCountAsRoom) {
  const std::string base = make_work_folder("rewritten in place \xC3\xBC");
  HostMount mount(base, "mount -t tmpfs -o size=400m tmpfs");
  make_install_folder("rewritten in place \xC3\xBC");
  // The game's data first: the disk is full after it, before the game's executable.
  std::vector<IpaEntry> entries = {{"Payload/vorn.app/data.pak", game_data_of(100 * kMegabyte)}};
  for (const IpaEntry& entry : game_entries()) entries.push_back(entry);
  ASSERT_TRUE(write_ipa(base + "\\game.ipa", entries));
  // Names for the build folder, its lock, log and marker, vorn.app and data.pak.
  ASSERT_EQ(run_on_host("mount -o remount,nr_inodes=$(( $(df --output=iused '" + mount.host + "' | tail -1) + 6 )) '" +
                        mount.host + "'"),
            0);
  const LauncherRun full = run_launcher(base);
  EXPECT_EQ(full.box_text, failure_box(base, formatted(kDiskFull, disk_space_of(base).drive.c_str())));
  ASSERT_EQ(file_size(base + "\\vorn.app\\data.pak"), 100 * kMegabyte);
  ASSERT_FALSE(path_exists(base + "\\vorn.app\\vorn"));

  // The player makes 70 MiB free: too little for the whole game's 101 MB beside
  // the build's 64 MiB, enough for the rest of it, since data.pak is written
  // over by itself.
  ASSERT_EQ(run_on_host("mount -o remount,nr_inodes=100000,size=$(( $(df -B1 --output=used '" + mount.host +
                        "' | tail -1) + 70 * 1048576 )) '" + mount.host + "'"),
            0);
  const LauncherRun again = run_launcher(base);
  EXPECT_EQ(again.exit_code, 0) << again.screen << again.box_text;
  EXPECT_TRUE(on_screen(again, "  the last extraction did not finish; extracting again")) << again.screen;
  EXPECT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(file_size(base + "\\vorn.app\\data.pak"), 100 * kMegabyte);
}

}  // namespace
