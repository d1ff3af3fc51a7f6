// Step 2, the version check, through the real launcher.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "platform/sha1.h"
#include "tests/pipeline/step_harness.h"

namespace {

// The digest lands unchanged in the text, so an empty one leaves "vorn SHA-1: " with nothing after
// it. That label and the padded "expected:   " are 12 bytes each, which is what lines the two
// digests up.
std::string refusal(const std::string& digest) {
  return "This copy of Vorn Ruckwall is not the supported version (iOS v1.0).\n\nvorn SHA-1: " + digest +
         "\nexpected:   " + kExpectedDigest +
         "\n\nIf an older vorn.app folder is next to VornRuckwall.exe, delete it and try again.";
}

// The column at which text begins on the screen's row that holds it, or -1.
int screen_column(const LauncherRun& run, const std::string& text) {
  // Goes row by row so that the result counts from the start of a row, not of the screen. Text
  // that runs over a row end is not found.
  std::size_t row_start = 0;
  while (row_start < run.screen.size()) {
    std::size_t row_end = run.screen.find('\n', row_start);
    // The last row may have no newline; it then ends with the screen.
    if (row_end == std::string::npos) row_end = run.screen.size();
    const std::size_t at = run.screen.substr(row_start, row_end - row_start).find(text);
    if (at != std::string::npos) return static_cast<int>(at);
    row_start = row_end + 1;
  }
  return -1;
}

// Holds one refusal against the message box, the step 2 log and the screen, all built from the
// same refusal text. The checks are EXPECTs, so one mismatch does not hide the others.
void expect_refused(const LauncherRun& run, const std::string& base, const std::string& digest) {
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_title, "Vorn Ruckwall");
  EXPECT_EQ(run.box_text, failure_box(base, refusal(digest)));
  EXPECT_EQ(step2_log(base), with_crlf("Step 2/5: checking game version\n\nERROR: " + refusal(digest) + "\n"));
  // The leading newline pins ERROR to the start of a row.
  EXPECT_TRUE(on_screen(run, "\nERROR: " + refusal(digest))) << run.screen;
  // Without a third step in the log, the run ended at the version check.
  EXPECT_EQ(build_log(base).find("Step 3/5"), std::string::npos);
}

// Marker files in every folder a refusal must leave alone, and their bytes.
std::vector<std::pair<std::string, std::string>> place_markers(const std::string& base) {
  // The explicit length 5 keeps the zero byte at the end of old.o's content, which a plain literal
  // would lose.
  const std::vector<std::pair<std::string, std::string>> markers = {
      {base + "\\build\\gen\\lifted_old.cpp", "// from an earlier build\n"},
      {base + "\\build\\obj\\old.o", std::string("\x7f" "obj\0", 5)},
      {base + "\\vorn.app\\keep.txt", "kept\r\n"},
  };
  for (const auto& [path, bytes] : markers) write_bytes(path, bytes);
  return markers;
}

}  // namespace

// The first start takes the game from the archive, the second from the vorn.app folder which the
// first one left; both must refuse it alike.
TEST(VersionCheck, AGameThatDiffersInOneByteIsRefusedOnEveryStart) {
  const std::string base = make_install_folder("one byte off Ω");
  std::string changed = supported_game_binary();
  ASSERT_FALSE(changed.empty());
  // Flipping the lowest bit always changes the byte and keeps the length, so only the content can
  // give the copy away.
  changed[changed.size() / 2] ^= 0x01;
  write_bytes(base + "\\changed-copy.bin", changed);
  const std::string digest = sha1_file_hex(base + "\\changed-copy.bin");
  // A SHA-1 is 20 bytes, 40 hex digits. Stopping here keeps a failed digest out of the expected
  // texts below.
  ASSERT_EQ(digest.size(), 40u);
  ASSERT_NE(digest, kExpectedDigest);
  const auto markers = place_markers(base);
  const std::string ipa = ipa_bytes(game_entries_with("Payload/vorn.app/vorn", changed));
  write_bytes(base + "\\game.ipa", ipa);

  const LauncherRun first = run_launcher(base);
  expect_refused(first, base, digest);
  // The folder already holds keep.txt, yet the archive is still extracted: a vorn.app without the
  // executable does not count as the game.
  EXPECT_EQ(step1_log(base), with_crlf("Step 1/5: game data\n" + extracting_line(base + "\\game.ipa") +
                                  "  extracted 3 files\n"));
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\vorn"), changed) << "the refused copy stays for the player to see";
  // Kept for the second start, which must leave the same names. Four of the five entries come from
  // the archive, keep.txt from the markers.
  const std::vector<std::string> app_tree = tree_names(base + "\\vorn.app");
  EXPECT_EQ(app_tree, (std::vector<std::string>{"Info.plist", "Sub\\", "Sub\\x.png", "keep.txt", "vorn"}));
  // Both digests begin in the same column, on the box and on the screen.
  EXPECT_NE(first.box_text.find("\nvorn SHA-1: " + digest + "\nexpected:   " + kExpectedDigest + "\n"),
            std::string::npos);
  EXPECT_EQ(screen_column(first, digest), 12) << first.screen;
  EXPECT_EQ(screen_column(first, kExpectedDigest), 12) << first.screen;

  // game.ipa is still there, but vorn.app now holds the executable, so step 1 uses the folder and
  // extracts nothing.
  const LauncherRun second = run_launcher(base);
  expect_refused(second, base, digest);
  EXPECT_EQ(step1_log(base), with_crlf("Step 1/5: game data\n  using existing vorn.app folder\n"));
  EXPECT_EQ(tree_names(base + "\\vorn.app"), app_tree);
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\vorn"), changed);
  for (const auto& [path, bytes] : markers) EXPECT_EQ(read_bytes(path), bytes) << path;
  // Exact listings also show that neither start added a file to the build folders.
  EXPECT_EQ(tree_names(base + "\\build\\gen"), std::vector<std::string>{"lifted_old.cpp"});
  EXPECT_EQ(tree_names(base + "\\build\\obj"), std::vector<std::string>{"old.o"});
  EXPECT_EQ(read_bytes(base + "\\game.ipa"), ipa);
}

// Both ways of having no content to check must end in the ordinary refusal with a blank digest,
// even though SHA-1 does define a value for empty input.
TEST(VersionCheck, AMissingOrEmptyExecutableShowsNoDigest) {
  struct Case {
    const char* name;
    bool from_archive;  // an archive without Payload/vorn.app/vorn, else an empty vorn.app\vorn
  };
  for (const Case& c : {Case{"archive without vorn é", true}, Case{"empty vorn é", false}}) {
    SCOPED_TRACE(c.name);
    const std::string base = make_install_folder(c.name);
    const auto markers = place_markers(base);
    std::string ipa;
    if (c.from_archive) {
      std::vector<IpaEntry> entries;
      // Only the executable is dropped, so two of the usual three files remain to be extracted.
      for (const IpaEntry& entry : game_entries()) {
        if (entry.name != "Payload/vorn.app/vorn") entries.push_back(entry);
      }
      ipa = ipa_bytes(entries);
      write_bytes(base + "\\game.ipa", ipa);
    } else {
      // No archive is written here. A vorn of zero bytes is enough for step 1 to take the folder
      // as existing, which leaves the refusal to step 2.
      place_game_binary(base, "");
    }
    const LauncherRun run = run_launcher(base);
    expect_refused(run, base, "");
    EXPECT_EQ(step1_log(base), with_crlf("Step 1/5: game data\n" +
                                    (c.from_archive ? extracting_line(base + "\\game.ipa") + "  extracted 2 files\n"
                                                    : std::string("  using existing vorn.app folder\n"))));
    for (const auto& [path, bytes] : markers) EXPECT_EQ(read_bytes(path), bytes) << path;
    if (c.from_archive) {
      EXPECT_EQ(read_bytes(base + "\\game.ipa"), ipa);
    }
  }
}
