// Archives of the game written by other ZIP writers than miniz's: Python's
// zipfile and Info-ZIP zip, made on the host at build time.
#include <gtest/gtest.h>

#include <cstdint>

#include "pipeline/game_data.h"
#include "tests/pipeline/step_harness.h"
#include "tests/pipeline/zip_craft.h"

#ifndef VORN_HOST_ARCHIVES
#error "VORN_HOST_ARCHIVES names the folder of the host-made archives as a Windows path"
#endif

namespace {

std::string host_archive(const std::string& name) { return std::string(VORN_HOST_ARCHIVES) + "\\" + name; }

// The files every host-made archive holds under Payload/vorn.app/.
void expect_game_files(const std::string& app) {
  // Twenty runs of all 256 byte values make 5120 bytes, so the file holds NUL, CR, LF and 0x1A; a
  // text-mode write or a copy cut at NUL would show in the comparison.
  std::string png;
  for (int i = 0; i < 20; ++i) {
    for (int b = 0; b < 256; ++b) png.push_back(static_cast<char>(b));
  }
  // The list is compared whole, so a missing, extra or wrongly decoded name fails.
  EXPECT_EQ(tree_names(app), (std::vector<std::string>{"Données\\", "Données\\é.png", "Info.plist", "Sub\\",
                                                       "Sub\\x.png", "vorn"}));
  EXPECT_EQ(read_bytes(app + "\\vorn"), supported_game_binary());
  EXPECT_EQ(read_bytes(app + "\\Info.plist"), "<plist>info</plist>\n");
  EXPECT_EQ(read_bytes(app + "\\Données\\é.png"), png);
  EXPECT_EQ(read_bytes(app + "\\Sub\\x.png"), std::string(5000, 'P'));
}

// Reads a little-endian 16-bit field at an offset from the start of the entry's local header: the
// bytes 14 00 give 20. A missing entry gives 0xffff, which has bit 3 set and so passes the flag
// check of a streamed case; the version check still fails, as no case expects 0xffff.
std::uint16_t local_field(const std::string& zip, const std::string& entry, std::size_t offset) {
  const EntrySpan span = find_entry(zip, entry);
  if (!span.found) return 0xffff;
  // The casts to unsigned char keep a byte of 0x80 or more from being sign-extended, which would
  // set upper bits of the result.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(zip[span.local + offset]) |
                                    static_cast<unsigned char>(zip[span.local + offset + 1]) << 8);
}

}  // namespace

TEST(HostArchives, EveryWritersArchiveExtractsWithItsUtf8Names) {
  struct Case {
    const char* file;
    bool descriptors;  // flag bit 3: sizes and CRC follow the data
    std::uint16_t version_needed;
  };
  const Case cases[] = {
      {"python-deflate.ipa", false, 20},     {"python-stored.ipa", false, 20},
      {"python-deflate-stream.ipa", true, 20}, {"python-stored-stream.ipa", true, 20},
      {"infozip-deflate.ipa", false, 10},    {"infozip-stored.ipa", false, 10},
      {"infozip-stream.ipa", true, 20},      {"infozip-stdin.ipa", false, 45},
  };
  const std::string work = make_work_folder("host archives ü");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string ipa = host_archive(c.file);
    const std::string bytes = read_bytes(ipa);
    ASSERT_FALSE(bytes.empty()) << "missing " << ipa;
    // The archive is what its writer was asked to make.
    EXPECT_EQ((local_field(bytes, "Payload/vorn.app/vorn", 6) & 0x08) != 0, c.descriptors);
    EXPECT_EQ(local_field(bytes, "Payload/vorn.app/vorn", 4), c.version_needed);

    // Each archive gets its own target folder, so files left by one case can't satisfy the next.
    const std::string app = work + "\\" + c.file + "\\vorn.app";
    bool extracted = false;
    const std::string out = without_crlf(stdout_of([&] { extracted = extract_app(ipa, app); }));
    EXPECT_TRUE(extracted);
    // Folders are not counted: the tree has six names, and two of them are folders.
    EXPECT_EQ(out, "  extracted 4 files\n");
    expect_game_files(app);
    EXPECT_EQ(read_bytes(ipa), bytes);
  }
}

// Takes an archive with data descriptors, under a name with a space, through the launcher's whole
// build. The log of step 1 must match exactly, CRLF line ends included, and the archive must stay
// as it was.
TEST(HostArchives, AStreamedInfoZipArchiveBuildsTheGameThroughTheLauncher) {
  const std::string base = make_install_folder("host zip Données Ω");
  const std::string bytes = read_bytes(host_archive("infozip-stream.ipa"));
  ASSERT_FALSE(bytes.empty());
  write_bytes(base + "\\Vorn Ruckwall.ipa", bytes);
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  EXPECT_EQ(step1_log(base), with_crlf("Step 1/5: game data\n" + extracting_line(base + "\\Vorn Ruckwall.ipa") +
                                  "  extracted 4 files\n"));
  EXPECT_TRUE(on_screen(run, extracting_line(base + "\\Vorn Ruckwall.ipa"))) << run.screen;
  expect_game_files(base + "\\vorn.app");
  EXPECT_EQ(read_bytes(base + "\\Vorn Ruckwall.ipa"), bytes);
}
