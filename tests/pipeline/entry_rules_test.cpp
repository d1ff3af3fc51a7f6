// Which archive entries step 1 takes, where they go, and which declared sizes
// it believes: the pure pieces of extract_app, in-process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "pipeline/game_data.h"

// Runs two tables of cases through the checks made on an archive entry before it is written.
// entry_destination turns the entry's name into a path below the application folder, or into an
// empty string when the entry is not taken; entry_sizes_plausible compares the declared sizes with
// what the compression method can yield. The two are independent and touch no files, so a new rule
// needs just a new row on each side of its limit.
TEST(EntryDestination, TakesOnlyNamesUnderThePrefixWithoutParentSegments) {
  const std::string app = "C:\\Jürgen Ω\\vorn.app";
  struct Case {
    const char* name;
    std::string destination;  // "" when the entry is not taken
  };
  // The prefix must match exactly, letter case and closing slash included. Behind it both slash
  // and backslash separate segments, and a segment of exactly two dots refuses the name, while
  // "...", ".. " and "..a" pass.
  const Case cases[] = {
      {"Payload/vorn.app/vorn", app + "\\vorn"},
      {"Payload/vorn.app/Sub/x.png", app + "\\Sub\\x.png"},
      {"Payload/vorn.app/a\\b/c", app + "\\a\\b\\c"},
      {"Payload/vorn.app/Données/é.png", app + "\\Données\\é.png"},
      {"Payload/vorn.app/A b/C d.TXT", app + "\\A b\\C d.TXT"},
      {"Payload/vorn.app/", app + "\\"},
      {"Payload/vorn.app//x", app + "\\\\x"},
      {"Payload/vorn.app/./x", app + "\\.\\x"},
      {"Payload/vorn.app/...", app + "\\..."},
      {"Payload/vorn.app/.../x", app + "\\...\\x"},
      {"Payload/vorn.app/.. /x", app + "\\.. \\x"},
      {"Payload/vorn.app/..a/b", app + "\\..a\\b"},
      {"Payload/vorn.app/a../b", app + "\\a..\\b"},
      {"Payload/vorn.app/.", app + "\\."},
      {"Payload/vorn.app/..", ""},
      {"Payload/vorn.app/../evil.txt", ""},
      {"Payload/vorn.app/..\\evil.txt", ""},
      {"Payload/vorn.app/a/../b", ""},
      {"Payload/vorn.app/a\\..\\..\\evil.txt", ""},
      {"Payload/vorn.app/a/..", ""},
      {"Payload/vorn.app/a/..\\", ""},
      {"Payload/vorn.app/a/b/c/d/../x", ""},
      {"payload/vorn.app/vorn", ""},
      {"Payload/Vorn.app/vorn", ""},
      {"Payload/vorn.app.x/a", ""},
      {"Payload/vorn.appx", ""},
      {"Payload/vorn.app", ""},
      {"Payload\\vorn.app\\vorn", ""},
      {"/Payload/vorn.app/vorn", ""},
      {"xPayload/vorn.app/vorn", ""},
      {"iTunesMetadata.plist", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_destination(c.name, app), c.destination) << c.name;
}

TEST(EntrySizesPlausible, BoundsDeflatedSizesAndKeepsStoredSizesEqual) {
  constexpr std::uint64_t kAll = ~std::uint64_t(0);
  struct Case {
    mz_uint16 method;
    std::uint64_t comp, uncomp;
    bool plausible;
  };
  // The deflate limit is 1032 times the compressed size plus 1024, so 1 byte allows 2056 and not
  // 2057. For 17874752009408480 that sum exceeds 64 bits and would wrap to 768, yet the row must
  // pass; one byte less gives 18446744073709551352, which is 263 short of kAll.
  const Case cases[] = {
      {MZ_DEFLATED, 0, 0, true},
      {MZ_DEFLATED, 0, 1024, true},
      {MZ_DEFLATED, 0, 1025, false},
      {MZ_DEFLATED, 1, 2056, true},
      {MZ_DEFLATED, 1, 2057, false},
      {MZ_DEFLATED, 1000, 1000 * 1032 + 1024, true},
      {MZ_DEFLATED, 1000, 1000 * 1032 + 1025, false},
      {MZ_DEFLATED, 5000, 10, true},
      {MZ_DEFLATED, 1, kAll, false},
      {MZ_DEFLATED, 0, kAll, false},
      {MZ_DEFLATED, 17874752009408480u, kAll, true},
      {MZ_DEFLATED, 17874752009408479u, kAll, false},
      {MZ_DEFLATED, kAll, kAll, true},
      {MZ_DEFLATED, kAll, 0, true},
      {0, 0, 0, true},
      {0, 5, 5, true},
      {0, 5, 6, false},
      {0, 6, 5, false},
      {0, 0, kAll, false},
      {0, kAll, kAll, true},
      // Other methods are the library's to refuse.
      {14, 1, kAll, true},
  };
  for (const Case& c : cases) {
    mz_zip_archive_file_stat stat;
    // Zeroing the record leaves the three fields set below as the sole difference between the
    // rows.
    std::memset(&stat, 0, sizeof stat);
    stat.m_method = c.method;
    stat.m_comp_size = c.comp;
    stat.m_uncomp_size = c.uncomp;
    EXPECT_EQ(entry_sizes_plausible(stat), c.plausible)
        << "method " << c.method << ", compressed " << c.comp << ", uncompressed " << c.uncomp;
  }
}
