// A player's machine that says no: a folder that may not be written, a path
// too long for Windows. Each is found out before the build
// writes, and said in one box; the same files in a good folder build.
#include <gtest/gtest.h>

#include <windows.h>

#include "launcher/messages.h"
#include "launcher/report.h"
#include "pipeline/path_limits.h"
#include "platform/files.h"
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
  const std::string deep = "\\toolchain\\gcc\\lib\\gcc\\x86_64-w64-mingw32\\13.2.0\\include\\c++\\bits\\\xC3\xBC_long_header.h";
  write_bytes(base + deep, "");
  EXPECT_EQ(build_path_needs(ws, base).longest_file, path_characters(deep));
  // The kit's folders exist: only the build's own are new.
  EXPECT_EQ(build_path_needs(ws, base).longest_new_folder, std::string("\\build\\gen").size());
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
    expect_refused_before_any_tool(run, text_of(kFolderNotWritable, base.c_str()), base, before);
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
  HostMount mount(base, "mount --bind '" + host_path(base) + "' '" + host_path(base) + "' && mount -o remount,bind,ro");
  const LauncherRun run = run_launcher(base);
  // The stand-in game cannot record its start in a read-only folder: a start
  // that created it ends with 0 and shows nothing.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(run.box_seen) << run.box_text;
  EXPECT_FALSE(run.console_seen);
  EXPECT_EQ(tree_names(base), before);
}

// An install folder whose path has length characters (path_characters), the
// blank and "ü" in it, below the harness's work area.
std::string deep_install_folder(const std::string& name, std::size_t length) {
  const std::string top = make_work_folder(name);
  std::string base = top + "\\deep \xC3\xBC";
  while (path_characters(base) + 60 < length) base += "\\" + std::string(50, 'd');
  base += "\\" + std::string(length - path_characters(base) - 1, 'e');
  EXPECT_EQ(path_characters(base), length);
  return make_install_folder(base.substr(top.size() - name.size()));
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
    const std::string message = text_of(kPathTooLong, base.c_str(), c.base_length, c.most);
    // Found before the build when the build's own files would not fit: no log then.
    const bool before_the_log = c.file_suffix == 0;
    expect_refused_before_any_tool(run, before_the_log ? message : failure_box(base, message), base, before);
    if (!before_the_log) {
      EXPECT_NE(build_log(base).find(with_crlf("ERROR: " + message)), std::string::npos);
    }
  }
}

}  // namespace
