// Step 1, game data from the player's .ipa, through the real launcher.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "tests/pipeline/step_harness.h"
#include "tests/pipeline/zip_craft.h"

namespace {

// Starts the launcher on prepared install folders and checks what step 1 leaves behind. A typical
// case places archives with place_archives, calls run_launcher, compares the step's log text and
// the extracted files, and at the end makes sure that the archives still have their bytes. Later
// cases add build\extracting.txt, the marker that outlives an unfinished extraction, and the stamp
// of a built game, and start the launcher more than once on the same folder. Expected texts are
// put together from the constants here, with kPutIpa for a folder without a candidate and
// kCouldNotExtract for candidates that all failed.
const std::string kPutIpa =
    "Put your Vorn Ruckwall v1.0 .ipa file next to VornRuckwall.exe and start it again.\n"
    "(Game data is not included.)";
const std::string kCouldNotExtract = "Could not extract the game from the .ipa file.";
const std::string kHeader = "Step 1/5: game data\n";
// Has to equal the Info.plist that game_entries packs, since the extracted file is compared with
// it.
const std::string kPlist = "<plist>info</plist>\n";

// Writes each archive into base and remembers its bytes.
std::map<std::string, std::string> place_archives(const std::string& base,
                                                  const std::map<std::string, std::string>& archives) {
  // The map sorts by full path in byte order. All paths share the base folder, so walking the map
  // gives the order in which step 1 tries the candidates, and a test can build its expected log
  // that way.
  std::map<std::string, std::string> placed;
  for (const auto& [name, bytes] : archives) {
    write_bytes(base + "\\" + name, bytes);
    placed[base + "\\" + name] = bytes;
  }
  return placed;
}

// Call this after the last run: it reads the archives back from disk and compares content, not
// dates or attributes.
void expect_archives_unchanged(const std::map<std::string, std::string>& placed) {
  for (const auto& [path, bytes] : placed) EXPECT_EQ(read_bytes(path), bytes) << path << " was changed";
}

// One failure shows in the exit code, the message box and the console. The log is left to the
// caller, because the lines ahead of the error differ from test to test.
void expect_failure_box(const LauncherRun& run, const std::string& base, const std::string& message) {
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.box_seen);
  EXPECT_EQ(run.box_text, failure_box(base, message));
  EXPECT_TRUE(on_screen(run, "\nERROR: " + message)) << run.screen;
}

// Some pseudo-random text that deflate shrinks but does not make trivial.
std::string varied_text(std::size_t length) {
  std::string text;
  std::uint32_t state = 12345;
  while (text.size() < length) {
    // The fixed start value makes each call return the same text, so a failing archive can be
    // built again. The product wraps at 32 bits and the top 12 bits give a number from 0 to 4095;
    // the first state is 3554416254, so the text starts with "word3389 ".
    state = state * 1103515245u + 12345u;
    text += "word" + std::to_string(state >> 20) + ' ';
  }
  return text.substr(0, length);
}

}  // namespace

TEST(GameData, FirstLaunchExtractsTheIpaAndAcceptsTheGame) {
  const std::string base = make_install_folder("first launch Jürgen Ω");
  const auto placed = place_archives(base, {{"Vorn Ruckwall.ipa", ipa_bytes(game_entries())}});
  const std::string ipa = base + "\\Vorn Ruckwall.ipa";
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  const std::string expected_start = "Vorn Ruckwall recomp 1.0 - building the game from your copy\n\n" + kHeader +
                                     extracting_line(ipa) + "  extracted 3 files\n" +
                                     "Step 2/5: checking game version\n  Vorn Ruckwall v1.0 - OK\nStep 3/5";
  // Compares just as many bytes as are expected, because the log goes on after "Step 3/5" with
  // output that this test does not fix. The log file has CRLF line ends, hence with_crlf on both
  // sides.
  EXPECT_EQ(build_log(base).substr(0, with_crlf(expected_start).size()), with_crlf(expected_start));
  EXPECT_TRUE(on_screen(run, kHeader + extracting_line(ipa) + "  extracted 3 files\n")) << run.screen;
  EXPECT_TRUE(on_screen(run, "Step 2/5: checking game version\n  Vorn Ruckwall v1.0 - OK")) << run.screen;
  EXPECT_EQ(tree_names(base + "\\vorn.app"), (std::vector<std::string>{"Info.plist", "Sub\\", "Sub\\x.png", "vorn"}));
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\vorn"), supported_game_binary());
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\Info.plist"), kPlist);
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\Sub\\x.png"), std::string(5000, 'P'));
  EXPECT_FALSE(path_exists(base + "\\iTunesMetadata.plist")) << "entries outside Payload stay in the archive";
  EXPECT_TRUE(wait_for_game(base).started);
  expect_archives_unchanged(placed);
}

TEST(GameData, ReusesAnExistingGameBinaryFileOrFolder) {
  // Step 1 asks whether something named vorn exists, not what it is, so a folder of that name is
  // reused just like a file; the difference shows up in step 2.
  for (const bool as_folder : {false, true}) {
    SCOPED_TRACE(as_folder ? "vorn is a folder" : "vorn is a file");
    const std::string base = make_install_folder(as_folder ? "reuse folder é" : "reuse file é");
    if (as_folder) {
      make_dirs(base + "\\vorn.app\\vorn");
    } else {
      place_game_binary(base);
    }
    // Both archives are bait. The good one carries a file that the existing folder lacks and the
    // other is no zip, so opening either would leave a trace in the folder or in the log.
    const auto placed = place_archives(
        base, {{"game.ipa", ipa_bytes(game_entries_with("Payload/vorn.app/from-ipa.txt", "ipa"))},
               {"other.ipa", "no zip"}});
    const LauncherRun run = run_launcher(base);
    EXPECT_EQ(step1_log(base), with_crlf(kHeader + "  using existing vorn.app folder\n"));
    EXPECT_TRUE(on_screen(run, kHeader + "  using existing vorn.app folder\nStep 2/5")) << run.screen;
    EXPECT_FALSE(path_exists(base + "\\vorn.app\\from-ipa.txt"));
    if (as_folder) {
      // A folder has no digest: step 2 refuses it.
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.box_text.find("vorn SHA-1: \nexpected:   "), std::string::npos) << run.box_text;
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.screen;
    }
    expect_archives_unchanged(placed);
  }
}

TEST(GameData, ExtractsIntoAnExistingFolderAndKeepsItsOtherFiles) {
  const std::string base = make_install_folder("existing app folder ß");
  // There is no vorn in this folder, so step 1 extracts instead of reusing it. Two of the files
  // have names that the archive lacks and must survive; Info.plist is in both and must take the
  // archive's content.
  write_bytes(base + "\\vorn.app\\keep.txt", "mine\r\n");
  write_bytes(base + "\\vorn.app\\Info.plist", "old");
  write_bytes(base + "\\vorn.app\\Sub\\old.png", "old png");
  const auto placed = place_archives(base, {{"game.ipa", ipa_bytes(game_entries())}});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + extracting_line(base + "\\game.ipa") + "  extracted 3 files\n"));
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\keep.txt"), "mine\r\n");
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\Sub\\old.png"), "old png");
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\Info.plist"), kPlist) << "an archive file overwrites one of its name";
  expect_archives_unchanged(placed);
}

TEST(GameData, TriesCandidatesInByteOrderAndStopsAtTheFirstThatExtracts) {
  const std::string base = make_install_folder("byte order Ω");
  // B is 0x42 and a is 0x61, so B.ipa comes first although a listing that ignores case would start
  // with a.ipa. Each archive has a marker file of its own, which tells which one was unpacked and
  // brings the count to 4.
  const auto placed =
      place_archives(base, {{"a.ipa", ipa_bytes(game_entries_with("Payload/vorn.app/from-a.txt", "a"))},
                            {"B.ipa", ipa_bytes(game_entries_with("Payload/vorn.app/from-B.txt", "B"))}});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + extracting_line(base + "\\B.ipa") + "  extracted 4 files\n"));
  EXPECT_EQ(build_log(base).find("a.ipa"), std::string::npos);
  EXPECT_FALSE(on_screen(run, "a.ipa")) << run.screen;
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\from-B.txt"), "B");
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\from-a.txt"));
  expect_archives_unchanged(placed);
}

TEST(GameData, AFolderNamedLikeAnIpaIsNoCandidate) {
  const std::string base = make_install_folder("folder x.ipa");
  // The inner archive is a good one, so a search that went down into folders would find it and
  // succeed. The message asking for an .ipa, rather than the one about a failed extraction, shows
  // that the folder did not count as a candidate.
  write_bytes(base + "\\x.ipa\\inner.ipa", ipa_bytes(game_entries()));
  const LauncherRun run = run_launcher(base);
  expect_failure_box(run, base, kPutIpa);
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + "\nERROR: " + kPutIpa + "\n"));
  EXPECT_FALSE(path_exists(base + "\\vorn.app"));
}

TEST(GameData, CandidatesThatAreNoZipAreReportedAndTheNextIsTried) {
  const std::string base = make_install_folder("not a zip ü");
  const std::string game = ipa_bytes(game_entries());
  // The digits fix the order of the attempts. Each of the first four fails in its own way, and the
  // last shows that the extension matches in capitals too. The 22 bytes cut from the fourth are
  // the size of a zip end record without a comment, so its entries are all there but nothing leads
  // to them.
  const auto placed = place_archives(base, {{"1 empty.ipa", ""},
                                            {"2 text.ipa", "PK this is no zip\r\n"},
                                            {"3 cut.ipa", game.substr(0, game.size() / 2)},
                                            {"4 no end record.ipa", game.substr(0, game.size() - 22)},
                                            {"5 capitals.IPA", game}});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  std::string expected = kHeader;
  for (const char* name : {"1 empty.ipa", "2 text.ipa", "3 cut.ipa", "4 no end record.ipa"}) {
    const std::string ipa = base + "\\" + name;
    expected += extracting_line(ipa) + "  " + ipa + " is not a valid .ipa (zip)\n";
  }
  expected += extracting_line(base + "\\5 capitals.IPA") + "  extracted 3 files\n";
  EXPECT_EQ(step1_log(base), with_crlf(expected));
  EXPECT_TRUE(on_screen(run, "  " + base + "\\2 text.ipa is not a valid .ipa (zip)")) << run.screen;
  expect_archives_unchanged(placed);
}

TEST(GameData, TheOnlyCandidateBeingNoZipEndsTheRun) {
  const std::string base = make_install_folder("only candidate junk");
  // The byte 0x50 is the letter P, with which zip signatures begin, so the file is long enough for
  // an archive and repeats half of "PK" without ever holding a signature.
  const auto placed = place_archives(base, {{"game.ipa", std::string(3000, '\x50')}});
  const std::string ipa = base + "\\game.ipa";
  const LauncherRun run = run_launcher(base);
  expect_failure_box(run, base, kCouldNotExtract);
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + extracting_line(ipa) + "  " + ipa + " is not a valid .ipa (zip)\n\nERROR: " +
                                 kCouldNotExtract + "\n"));
  EXPECT_TRUE(on_screen(run, "  " + ipa + " is not a valid .ipa (zip)")) << run.screen;
  expect_archives_unchanged(placed);
}

TEST(GameData, ArchivesWithoutTheApplicationFolderAreRefused) {
  const std::string base = make_install_folder("no vorn.app Ω");
  // These are all well-formed zips, so the refusal comes from their names: another folder, other
  // letter case, names that merely start alike, folders without files, no entries, parent
  // segments, and files outside the application folder.
  const std::map<std::string, std::string> archives = {
      {"1 other app.ipa", ipa_bytes({{"Payload/Other.app/vorn", supported_game_binary()},
                                     {"Payload/Other.app/Info.plist", kPlist}})},
      {"2 small letters.ipa", ipa_bytes({{"payload/vorn.app/vorn", supported_game_binary()},
                                         {"Payload/Vorn.app/Info.plist", kPlist}})},
      {"3 siblings.ipa", ipa_bytes({{"Payload/vorn.app.x/a", "a"}, {"Payload/vorn.appx", "x"}, {"Payload/vorn.app", "f"}})},
      {"4 folders only.ipa", ipa_bytes({{"Payload/", ""}, {"Payload/vorn.app/", ""}, {"Payload/vorn.app/Sub/", ""}})},
      {"5 no entries.ipa", ipa_bytes({})},
      {"6 parent segments.ipa", ipa_bytes({{"Payload/vorn.app/../evil.txt", "evil"},
                                           {"Payload/vorn.app/a\\..\\..\\evil.txt", "evil"},
                                           {"Payload/vorn.app/Sub/../../evil.txt", "evil"},
                                           {"Payload/vorn.app/..", "evil"},
                                           {"Payload/vorn.app/..\\evil.txt", "evil"}})},
      {"7 outside.ipa", ipa_bytes({{"iTunesMetadata.plist", kPlist}, {"Payload/vorn", supported_game_binary()}})},
  };
  const auto placed = place_archives(base, archives);
  // Taken before the run. The climbing names in archive 6 would resolve to places such as evil.txt
  // directly in the base folder, which this comparison would show; the parent folder is looked at
  // separately.
  const std::vector<std::string> tree_before = tree_names(base);
  const std::string parent = base.substr(0, base.rfind('\\'));
  const LauncherRun run = run_launcher(base);
  expect_failure_box(run, base, kCouldNotExtract);
  std::string expected = kHeader;
  for (const auto& [path, bytes] : placed) {
    expected += extracting_line(path) + "  " + path + " does not contain Payload/vorn.app\n";
  }
  EXPECT_EQ(step1_log(base), with_crlf(expected + "\nERROR: " + kCouldNotExtract + "\n"));
  EXPECT_TRUE(on_screen(run, "  " + base + "\\2 small letters.ipa does not contain Payload/vorn.app")) << run.screen;
  EXPECT_FALSE(path_exists(base + "\\vorn.app")) << "nothing was written, so no folder was made";
  std::vector<std::string> tree_after;
  for (const std::string& name : tree_names(base)) {
    // The launcher writes its log below build, so names that begin there are left out. Whatever
    // else is in the folder must be the same as before the run.
    if (name.rfind("build\\", 0) != 0) tree_after.push_back(name);
  }
  EXPECT_EQ(tree_after, tree_before);
  EXPECT_FALSE(path_exists(parent + "\\evil.txt"));
  expect_archives_unchanged(placed);
}

TEST(GameData, SkipsParentSegmentsAndFoldersAndCountsOnlyFilesWritten) {
  const std::string base = make_install_folder("skipped entries é");
  std::vector<IpaEntry> entries = game_entries();
  // The five extra entries go in behind the first three, so the same pass over the archive meets
  // them. None of them is a file to be written, hence the count in the log stays at 3.
  entries.insert(entries.begin() + 3, {{"Payload/vorn.app/../evil.txt", "evil"},
                                       {"Payload/vorn.app/a\\..\\..\\evil.txt", "evil"},
                                       {"Payload/vorn.app.x/a", "sibling"},
                                       {"Payload/vorn.app/Deep/", ""},
                                       {"Payload/vorn.app/Deep/er/", ""}});
  const auto placed = place_archives(base, {{"game.ipa", ipa_bytes(entries)}});
  const std::string parent = base.substr(0, base.rfind('\\'));
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + extracting_line(base + "\\game.ipa") + "  extracted 3 files\n"));
  EXPECT_EQ(tree_names(base + "\\vorn.app"), (std::vector<std::string>{"Info.plist", "Sub\\", "Sub\\x.png", "vorn"}))
      << "folder entries make no folders of their own";
  EXPECT_FALSE(path_exists(base + "\\evil.txt"));
  EXPECT_FALSE(path_exists(parent + "\\evil.txt"));
  EXPECT_FALSE(path_exists(base + "\\vorn.app.x"));
  expect_archives_unchanged(placed);
}

TEST(GameData, AnEntryThatFailsAbandonsItsArchiveAndKeepsTheEarlierFiles) {
  const std::string base = make_install_folder("failed entry Ω");
  std::string damaged = ipa_bytes({{"Payload/vorn.app/first.txt", "first"},
                                   {"Payload/vorn.app/broken.bin", varied_text(20000)},
                                   {"Payload/vorn.app/later.txt", "later"}});
  const EntrySpan broken = find_entry(damaged, "Payload/vorn.app/broken.bin");
  ASSERT_TRUE(broken.found);
  // The low three bits of 0xff are the last-block flag and type 3, which deflate does not define,
  // so inflating fails on the first block. Four bytes replace four, which keeps the offsets in the
  // archive's records valid.
  damaged.replace(broken.data, 4, "\xff\xff\xff\xff");  // a reserved block type: no valid deflate stream
  std::string lzma = ipa_bytes({{"Payload/vorn.app/first2.txt", "first2"},
                                {"Payload/vorn.app/packed.bin", varied_text(3000)},
                                {"Payload/vorn.app/later2.txt", "later2"}});
  const EntrySpan packed = find_entry(lzma, "Payload/vorn.app/packed.bin");
  ASSERT_TRUE(packed.found);
  // The compression method is stored twice, at byte 8 of the local header and at byte 10 of the
  // central record. Both are changed, so that the entry fails for its method and not because its
  // two records disagree.
  put16(lzma, packed.local + 8, 14);
  put16(lzma, packed.central + 10, 14);
  const auto placed = place_archives(base, {{"a damaged.ipa", damaged}, {"b lzma.ipa", lzma},
                                            {"c game.ipa", ipa_bytes(game_entries())}});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + extracting_line(base + "\\a damaged.ipa") +
                                 "  failed to extract Payload/vorn.app/broken.bin\n" +
                                 extracting_line(base + "\\b lzma.ipa") +
                                 "  failed to extract Payload/vorn.app/packed.bin\n" +
                                 extracting_line(base + "\\c game.ipa") + "  extracted 3 files\n"));
  EXPECT_TRUE(on_screen(run, "  failed to extract Payload/vorn.app/packed.bin")) << run.screen;
  // Files written ahead of the failing entry stay, even though another archive supplies the game
  // in the end. The folder can therefore hold leftovers of archives that were given up.
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\first.txt"), "first");
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\first2.txt"), "first2");
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\later.txt")) << "later entries are not tried";
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\later2.txt"));
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\packed.bin")) << "an unsupported method writes nothing";
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\broken.bin")) << "a damaged entry leaves no partial file";
  expect_archives_unchanged(placed);
}

TEST(GameData, ADamagedGameExecutableIsNotLeftForTheNextStart) {
  const std::string base = make_install_folder("damaged vorn é");
  std::vector<IpaEntry> entries = game_entries();
  std::string damaged = ipa_bytes(entries);
  const EntrySpan vorn = find_entry(damaged, "Payload/vorn.app/vorn");
  ASSERT_TRUE(vorn.found);
  // The damage lies 100 bytes into the compressed data instead of at its start, so inflating can
  // get under way before it fails.
  damaged.replace(vorn.data + 100, 4, "\xff\xff\xff\xff");
  write_bytes(base + "\\game.ipa", damaged);
  const LauncherRun failed = run_launcher(base);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.box_text, failure_box(base, "Could not extract the game from the .ipa file."));
  EXPECT_TRUE(on_screen(failed, "  failed to extract Payload/vorn.app/vorn")) << failed.screen;
  // Step 1 reuses a folder that has a vorn in it, so a partial executable left here could be taken
  // for the game on a later start.
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\vorn"));
  EXPECT_EQ(read_bytes(base + "\\game.ipa"), damaged);

  // The player puts a good copy in its place: the next start extracts it.
  write_bytes(base + "\\game.ipa", ipa_bytes(entries));
  const LauncherRun second = run_launcher(base);
  EXPECT_EQ(second.exit_code, 0) << second.screen;
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\vorn"), supported_game_binary());
  EXPECT_NE(build_log(base).find("  Vorn Ruckwall v1.0 - OK\r\n"), std::string::npos);
}

TEST(GameData, DeclaredSizesTheDataCannotHaveAreRefusedBeforeWriting) {
  const std::string base = make_install_folder("implausible sizes ü");
  const std::string content = varied_text(4000);
  // The entry is taken by value, so the name given here does not reach the caller's copy. The same
  // name in all four archives lets one path check at the end cover them, and first.txt ahead of it
  // shows that refusal happens at the entry, not for the whole archive beforehand.
  auto archive_with = [&](RawEntry huge) {
    huge.name = "Payload/vorn.app/huge.bin";
    return raw_zip({stored_entry("Payload/vorn.app/first.txt", "first"), huge,
                    stored_entry("Payload/vorn.app/later.txt", "later")});
  };
  RawEntry just_over = deflated_entry("", content);
  // One byte over the deflate limit of 1032 times the compressed size plus 1024, the smallest size
  // that has to be refused.
  just_over.uncomp_size = just_over.comp_size * 1032 + 1025;
  RawEntry zip64_deflate = deflated_entry("", content);
  zip64_deflate.zip64 = true;
  // 2 to the power of 40 does not fit the 32-bit size field of a plain zip record, which is why
  // the entry is marked zip64. Even 4000 compressed bytes would allow no more than 4129024.
  zip64_deflate.uncomp_size = std::uint64_t(1) << 40;
  RawEntry zip64_all_ones = zip64_deflate;
  zip64_all_ones.uncomp_size = ~std::uint64_t(0);
  RawEntry zip64_stored = stored_entry("", content);
  zip64_stored.zip64 = true;
  // A stored entry is not compressed, so its two sizes must be equal; here 4001 is declared for
  // 4000 bytes of content.
  zip64_stored.uncomp_size = content.size() + 1;
  std::vector<IpaEntry> good = game_entries();
  // The counterpart that must pass: 4194304 zero bytes shrink about as far as deflate can go, so a
  // limit set too tight would refuse this honest entry. It also makes the count of the last
  // archive 4 instead of 3.
  good.push_back({"Payload/vorn.app/zeros.bin", std::string(4 << 20, '\0')});  // deflate's best ratio
  const auto placed = place_archives(base, {{"1 deflate.ipa", archive_with(just_over)},
                                            {"2 zip64 deflate.ipa", archive_with(zip64_deflate)},
                                            {"3 zip64 all ones.ipa", archive_with(zip64_all_ones)},
                                            {"4 zip64 stored.ipa", archive_with(zip64_stored)},
                                            {"5 good.ipa", ipa_bytes(good)}});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  std::string expected = kHeader;
  for (const char* name : {"1 deflate.ipa", "2 zip64 deflate.ipa", "3 zip64 all ones.ipa", "4 zip64 stored.ipa"}) {
    expected += extracting_line(base + "\\" + name) + "  failed to extract Payload/vorn.app/huge.bin\n";
  }
  EXPECT_EQ(step1_log(base), with_crlf(expected + extracting_line(base + "\\5 good.ipa") + "  extracted 4 files\n"));
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\huge.bin")) << "a refused entry is not even begun";
  EXPECT_FALSE(path_exists(base + "\\vorn.app\\later.txt"));
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\first.txt"), "first");
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\zeros.bin"), std::string(4 << 20, '\0'));
  expect_archives_unchanged(placed);
}

TEST(GameData, AnEntryThatIsNeverBegunLeavesAFileOfItsNameAlone) {
  const std::string base = make_install_folder("never begun ü");
  // A damaged entry has its partial file removed, as an earlier test shows. These two are turned
  // down before any output is opened, one for its sizes and one for its method, so that removal
  // must not hit a file that was already there.
  write_bytes(base + "\\vorn.app\\huge.bin", "kept");
  write_bytes(base + "\\vorn.app\\packed.bin", "kept too");
  RawEntry huge = deflated_entry("Payload/vorn.app/huge.bin", varied_text(4000));
  // Changed before raw_zip builds the archive, so the false size is written into the records from
  // the start and no bytes need patching afterwards.
  huge.uncomp_size = huge.comp_size * 1032 + 1025;
  std::string lzma = ipa_bytes({{"Payload/vorn.app/packed.bin", varied_text(3000)}});
  const EntrySpan packed = find_entry(lzma, "Payload/vorn.app/packed.bin");
  ASSERT_TRUE(packed.found);
  put16(lzma, packed.local + 8, 14);
  put16(lzma, packed.central + 10, 14);
  const auto placed = place_archives(base, {{"a sizes.ipa", raw_zip({huge})}, {"b lzma.ipa", lzma}});
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + extracting_line(base + "\\a sizes.ipa") +
                                 "  failed to extract Payload/vorn.app/huge.bin\n" +
                                 extracting_line(base + "\\b lzma.ipa") +
                                 "  failed to extract Payload/vorn.app/packed.bin\n\nERROR: Could not extract the "
                                 "game from the .ipa file.\n"));
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\huge.bin"), "kept");
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\packed.bin"), "kept too");
  expect_archives_unchanged(placed);
}

// build\extracting.txt is there while an extraction may be unfinished.
namespace {

// Printed ahead of the extracting line when a marker is found at the start. Its presence or
// absence in a log thus tells whether the run saw an earlier extraction as unfinished.
const std::string kExtractingAgain = "  the last extraction did not finish; extracting again\n";

std::string marker_path(const std::string& base) { return base + "\\build\\extracting.txt"; }

// The game's archive with a damaged entry after the game's executable.
std::string archive_damaged_after_the_game_binary() {
  std::string damaged = ipa_bytes(game_entries_with("Payload/vorn.app/zz broken.bin", varied_text(20000)));
  const EntrySpan broken = find_entry(damaged, "Payload/vorn.app/zz broken.bin");
  // An ASSERT macro returns from the enclosing function without a value, so it cannot be used in a
  // helper that returns a string; EXPECT records the failure and goes on.
  EXPECT_TRUE(broken.found);
  damaged.replace(broken.data, 4, "\xff\xff\xff\xff");
  return damaged;
}

}  // namespace

TEST(GameData, AnUnfinishedExtractionIsDoneAgainOverTheFolder) {
  const std::string base = make_install_folder("unfinished extraction ü");
  // The marker is empty here: that it exists is enough, whatever it contains.
  write_bytes(marker_path(base), "");
  // The first 100 bytes of the executable stand for a copy that was cut off. Without the marker,
  // step 1 would reuse the folder because a vorn is in it.
  place_game_binary(base, supported_game_binary().substr(0, 100));
  write_bytes(base + "\\vorn.app\\keep.txt", "mine");
  const auto placed = place_archives(base, {{"game.ipa", ipa_bytes(game_entries())}});
  const LauncherRun run = run_launcher(base, {"after"});
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(step1_log(base),
            with_crlf(kHeader + kExtractingAgain + extracting_line(base + "\\game.ipa") + "  extracted 3 files\n"));
  EXPECT_TRUE(on_screen(run, kHeader + kExtractingAgain)) << run.screen;
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\vorn"), supported_game_binary());
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\Sub\\x.png"), std::string(5000, 'P'));
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\keep.txt"), "mine") << "extra files stay";
  // The marker goes away once an archive has been extracted to its end; if it stayed, the next
  // start would extract everything again.
  EXPECT_FALSE(path_exists(marker_path(base)));
  // The argument given to the launcher has to reach the game even when the run had to extract
  // first.
  EXPECT_EQ(wait_for_game(base).command_line, "\"" + base + "\\vorn.exe\" after");
  expect_archives_unchanged(placed);
}

TEST(GameData, AnUnfinishedExtractionWithoutAnIpaIsNotReused) {
  const std::string base = make_install_folder("unfinished, no ipa é");
  write_bytes(marker_path(base), "");
  // The executable is whole, and still the folder is not reused: the marker outweighs it, since
  // other files of the game may be absent. The marker must also outlive this failed run, or the
  // next start would accept the folder.
  place_game_binary(base);
  const LauncherRun run = run_launcher(base);
  expect_failure_box(run, base, kPutIpa);
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + kExtractingAgain + "\nERROR: " + kPutIpa + "\n"));
  EXPECT_TRUE(path_exists(marker_path(base)));
}

// The vorn.app of a built install went missing and its archive is damaged after
// the game's executable: no start may run the old game with half a folder.
TEST(GameData, ADamagedArchiveFailsAgainOnTheNextStartInsteadOfBuildingFromHalfAFolder) {
  const std::string base = make_install_folder("damaged again Ω");
  place_built_game(base);
  // Deletes just the executable, which is what step 1 looks for, so the launcher has to extract
  // although the built game and the rest of the install are in place.
  DeleteFileA((base + "\\vorn.app\\vorn").c_str());
  write_bytes(base + "\\game.ipa", archive_damaged_after_the_game_binary());
  const std::string failed_step1 = extracting_line(base + "\\game.ipa") +
                                   "  failed to extract Payload/vorn.app/zz broken.bin\n\nERROR: " + kCouldNotExtract +
                                   "\n";
  const LauncherRun first = run_launcher(base);
  expect_failure_box(first, base, kCouldNotExtract);
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + failed_step1));
  // The executable was written in full before the later entry failed, so by itself it looks like a
  // finished extraction. The marker is what tells the two apart, and the missing stamp keeps the
  // next start from going straight to the old game.
  EXPECT_EQ(read_bytes(base + "\\vorn.app\\vorn"), supported_game_binary());
  EXPECT_TRUE(path_exists(marker_path(base)));
  EXPECT_FALSE(path_exists(base + "\\build\\stamp.txt"));

  const LauncherRun second = run_launcher(base);
  EXPECT_TRUE(second.console_seen) << "no fast path to the old game";
  expect_failure_box(second, base, kCouldNotExtract);
  // The log differs from that of the first run by one line, the notice about the unfinished
  // extraction, which comes from the marker that the first run left. A console that was seen means
  // that the steps ran again.
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + kExtractingAgain + failed_step1));
  EXPECT_FALSE(path_exists(base + "\\game-started.txt"));

  // Once a good archive is in place, the same folder recovers without being cleaned by hand: the
  // marker forces one more extraction, which then finishes and removes it.
  write_bytes(base + "\\game.ipa", ipa_bytes(game_entries()));
  const LauncherRun mended = run_launcher(base);
  EXPECT_EQ(mended.exit_code, 0) << mended.screen;
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + kExtractingAgain + extracting_line(base + "\\game.ipa") +
                                       "  extracted 3 files\n"));
  EXPECT_FALSE(path_exists(marker_path(base)));
  EXPECT_TRUE(wait_for_game(base).started);
}

// Without its marker an extraction could be cut off unseen: it does not begin.
TEST(GameData, AMarkerThatCannotBeWrittenStopsTheRunBeforeAnyFile) {
  const std::string base = make_install_folder("marker unwritable ß");
  // A folder at the marker's path cannot be opened as a file for writing, yet it does exist. That
  // is why the log first says that the last extraction did not finish and then that the marker
  // cannot be written.
  make_dirs(marker_path(base));
  const auto placed = place_archives(base, {{"game.ipa", ipa_bytes(game_entries())}});
  const LauncherRun run = run_launcher(base);
  expect_failure_box(run, base, kCouldNotExtract);
  EXPECT_EQ(step1_log(base), with_crlf(kHeader + kExtractingAgain + extracting_line(base + "\\game.ipa") +
                                       "  cannot write " + marker_path(base) + "\n\nERROR: " + kCouldNotExtract +
                                       "\n"));
  EXPECT_FALSE(path_exists(base + "\\vorn.app"));
  expect_archives_unchanged(placed);
}

// The vorn.app of a built install went missing and the .ipa beside it is of
// another release: the stamp set aside for the extraction is not written back
// over a game's executable that step 2 refuses, so no later start takes the
// fast path to the old game with the other release's files.
TEST(GameData, AGameThatStepTwoRefusesIsNeverUnderACurrentStamp) {
  const std::string base = make_install_folder("refused under stamp \xC3\xBC");
  place_built_game(base);
  remove_tree(base + "\\vorn.app");
  std::vector<IpaEntry> entries = game_entries();
  // Changes the executable's content and leaves the other entries as they are, so step 1 succeeds
  // and the refusal comes from the version check in step 2.
  for (IpaEntry& entry : entries) {
    if (entry.name == "Payload/vorn.app/vorn") entry.data = "another release";
  }
  write_bytes(base + "\\game.ipa", ipa_bytes(entries));
  const LauncherRun refused = run_launcher(base);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.box_text.find("is not the supported version"), std::string::npos) << refused.box_text;
  EXPECT_FALSE(path_exists(base + "\\build\\stamp.txt"));
  // The marker is gone because the extraction did finish; what blocks the old game from here on is
  // the missing stamp alone.
  EXPECT_FALSE(path_exists(marker_path(base)));

  // The second start finds a complete vorn.app and no marker, so there is nothing to extract. It
  // must still go through the steps and fail at the version check, instead of starting the game
  // that was built earlier.
  const LauncherRun again = run_launcher(base);
  EXPECT_TRUE(again.console_seen) << "the fast path took the old game to the other release's files";
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_FALSE(path_exists(base + "\\game-started.txt"));
}
