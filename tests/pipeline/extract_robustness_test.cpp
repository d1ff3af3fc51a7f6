// extract_app on damaged and hostile archives, in-process: thousands of
// mutations of valid archives, and names that Windows path rules treat
// specially. Nothing may crash, hang, change the archive or land outside the
// destination, and every result must be one of the documented outcomes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>

#include "pipeline/game_data.h"
#include "tests/pipeline/step_harness.h"
#include "tests/pipeline/zip_craft.h"

namespace {

// A sandbox with the archive on top and each case's destination four levels
// down, so that a name climbing out of vorn.app still lands inside the listing.
struct Sandbox {
  std::string root, ipa;
  std::vector<std::string> names;  // the sandbox's listing after the last case
};

// The sandbox dir inside the work folder; report lines go to a file beside it.
Sandbox make_sandbox(const std::string& work, const std::string& name) {
  Sandbox box;
  box.root = work + "\\" + name;
  // What an earlier run left behind that cannot be deleted goes out of the way.
  MoveFileA(box.root.c_str(), (box.root + " stale " + std::to_string(GetTickCount64())).c_str());
  make_dirs(box.root);
  box.ipa = box.root + "\\case.ipa";
  return box;
}

struct Outcome {
  bool extracted = false;
  std::string output;
  std::vector<std::string> stray;  // new sandbox entries outside the destination
  std::vector<std::string> made;   // new entries below the destination
  std::size_t files = 0;           // files among them
  std::uint64_t bytes = 0;         // their sizes added up
  bool archive_changed = false;
};

// Every entry that can have come from this case: the case's folder tree, and
// the two levels above it (the sandbox and out), as paths relative to the sandbox.
std::vector<std::string> case_names(const Sandbox& box, const std::string& case_dir) {
  std::vector<std::string> names;
  for (const std::string& name : folder_names(box.root)) names.push_back(name);
  for (const std::string& name : folder_names(box.root + "\\out")) names.push_back("out\\" + name);
  for (const std::string& name : tree_names(box.root + "\\" + case_dir)) names.push_back(case_dir + "\\" + name);
  std::sort(names.begin(), names.end());
  return names;
}

// Extracts the archive into a fresh destination, out\CASE\l3\vorn.app. Names
// that the file functions cannot delete again (Wine keeps some with ':' or a
// trailing dot) stay behind in earlier cases' folders; only new entries count.
Outcome run_case(Sandbox& box, const std::string& archive, const std::string& case_name) {
  write_bytes(box.ipa, archive);
  const std::string case_dir = "out\\" + case_name;
  const std::string app = case_dir + "\\l3\\vorn.app";
  Outcome outcome;
  outcome.output = without_crlf(stdout_of([&] { outcome.extracted = extract_app(box.ipa, box.root + "\\" + app); }));
  const std::vector<std::string> allowed = {"case.ipa", "out", case_dir, case_dir + "\\l3\\", app + "\\"};
  for (const std::string& name : case_names(box, case_dir)) {
    if (std::binary_search(box.names.begin(), box.names.end(), name)) continue;
    if (std::find(allowed.begin(), allowed.end(), name) != allowed.end()) continue;
    if (name.rfind(app + "\\", 0) == 0) {
      outcome.made.push_back(name.substr(app.size() + 1));
      if (name.back() != '\\') {
        ++outcome.files;
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA((box.root + "\\" + name).c_str(), GetFileExInfoStandard, &data)) {
          outcome.bytes += (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
      }
    } else {
      outcome.stray.push_back(name);
    }
  }
  outcome.archive_changed = read_bytes(box.ipa) != archive;
  remove_tree(box.root + "\\" + case_dir);
  box.names = case_names(box, case_dir);
  return outcome;
}

// Which documented outcome the run had, or "" when it had none of them.
std::string outcome_kind(const Outcome& outcome, const std::string& ipa) {
  if (outcome.extracted) {
    unsigned count = 0;
    char tail = 0;
    if (std::sscanf(outcome.output.c_str(), "  extracted %u files%c", &count, &tail) == 2 && tail == '\n' &&
        outcome.output == "  extracted " + std::to_string(count) + " files\n" && count >= 1 &&
        outcome.files >= 1 && outcome.files <= count) {
      return "extracted";
    }
    return "";
  }
  if (outcome.output == "  " + ipa + " is not a valid .ipa (zip)\n") return "not a valid .ipa (zip)";
  if (outcome.output == "  " + ipa + " does not contain Payload/vorn.app\n") return "does not contain Payload/vorn.app";
  const std::string failed = "  failed to extract Payload/vorn.app/";
  if (outcome.output.rfind(failed, 0) == 0 && outcome.output.back() == '\n') return "failed to extract";
  return "";
}

std::string random_bytes(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
  return text;
}

std::string varied_text(std::mt19937& random, std::size_t length) {
  std::string text;
  while (text.size() < length) text += "w" + std::to_string(random() % 5000) + (random() % 7 ? " " : "\n");
  return text.substr(0, length);
}

// Valid archives that the mutations start from.
std::vector<std::string> seed_archives(std::mt19937& random) {
  std::vector<std::string> seeds;
  seeds.push_back(ipa_bytes(game_entries()));
  seeds.push_back(raw_zip({stored_entry("Payload/vorn.app/a.txt", "alpha"),
                           deflated_entry("Payload/vorn.app/Sub/big.txt", varied_text(random, 70000)),
                           stored_entry("Payload/", ""),
                           deflated_entry("Payload/vorn.app/vorn", supported_game_binary()),
                           stored_entry("Payload/vorn.app/empty", "")}));
  seeds.push_back(ipa_bytes({{"Payload/vorn.app/one", varied_text(random, 3000)}}));
  return seeds;
}

void flip(std::mt19937& random, std::string& bytes, std::size_t from, std::size_t length, int count) {
  if (bytes.empty() || length == 0) return;
  for (int i = 0; i < count; ++i) {
    const std::size_t at = from + random() % length;
    if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
  }
}

// Where the archive's local headers, data and central records lie.
std::vector<EntrySpan> spans_of(const std::string& zip, const std::vector<std::string>& names) {
  std::vector<EntrySpan> spans;
  for (const std::string& name : names) {
    const EntrySpan span = find_entry(zip, name);
    if (span.found) spans.push_back(span);
  }
  return spans;
}

const std::vector<std::string> kSeedNames = {
    "iTunesMetadata.plist", "Payload/vorn.app/Info.plist", "Payload/vorn.app/vorn", "Payload/vorn.app/Sub/x.png",
    "Payload/vorn.app/a.txt", "Payload/vorn.app/Sub/big.txt", "Payload/vorn.app/empty", "Payload/vorn.app/one"};

std::uint32_t huge32(std::mt19937& random) {
  const std::uint32_t picks[] = {0xffffffffu, 0xfffffffeu, 0x80000000u, 0x7fffffffu, 0x10000000u,
                                 static_cast<std::uint32_t>(random())};
  return picks[random() % 6];
}

std::uint64_t huge64(std::mt19937& random) {
  const std::uint64_t picks[] = {~std::uint64_t(0), ~std::uint64_t(0) - 1024, std::uint64_t(1) << 63,
                                 std::uint64_t(1) << 40, 0xffffffffull, (std::uint64_t(random()) << 32) | random()};
  return picks[random() % 6];
}

// One damaged archive and the name of its kind of damage.
std::pair<std::string, std::string> mutate(std::mt19937& random, const std::vector<std::string>& seeds) {
  std::string zip = seeds[random() % seeds.size()];
  const std::vector<EntrySpan> spans = spans_of(zip, kSeedNames);
  const EntrySpan& span = spans[random() % spans.size()];
  const std::size_t end_record = zip.rfind(std::string("PK\x05\x06", 4));
  switch (random() % 10) {
    case 0:
      zip.resize(random() % zip.size());
      return {zip, "truncated"};
    case 1:
      flip(random, zip, 0, zip.size(), 1 + random() % 8);
      return {zip, "flipped bytes anywhere"};
    case 2: {
      const std::size_t pick = random() % 3;
      const std::size_t at = pick == 0 ? span.local : pick == 1 ? span.central : end_record;
      flip(random, zip, at, pick == 0 ? 30 : pick == 1 ? 46 : 22, 1 + random() % 3);
      return {zip, "flipped header bytes"};
    }
    case 3:
      flip(random, zip, span.data, span.comp_size, 1 + random() % 4);
      return {zip, "flipped data bytes"};
    case 4: {
      const std::size_t fields[] = {span.central + 42, end_record + 16, end_record + 12, end_record + 8,
                                    end_record + 10};
      const std::size_t field = fields[random() % 5];
      if (field >= end_record + 8 && field <= end_record + 10) {
        put16(zip, field, static_cast<std::uint16_t>(random()));
      } else {
        put32(zip, field, random() % 2 ? huge32(random) : static_cast<std::uint32_t>(random() % (zip.size() + 64)));
      }
      return {zip, "bad offsets"};
    }
    case 5: {
      const std::uint32_t size = huge32(random);
      const int which = random() % 3;
      if (which != 1) put32(zip, span.central + 20, size), put32(zip, span.local + 18, size);
      if (which != 0) put32(zip, span.central + 24, size), put32(zip, span.local + 22, size);
      return {zip, "huge sizes"};
    }
    case 6: {
      // Names of 511 bytes and more: the library keeps 511 of them.
      std::vector<RawEntry> entries;
      for (int i = 0; i < 3; ++i) {
        const std::size_t length = 494 + random() % 700;
        std::string tail = random_bytes(random, length, "ab/\\.. :");
        const char* endings[] = {"", "/..", "/", "\\..", "x"};
        tail += endings[random() % 5];
        entries.push_back(random() % 2 ? stored_entry("Payload/vorn.app/" + tail, "long")
                                       : deflated_entry("Payload/vorn.app/" + tail, varied_text(random, 600)));
      }
      return {raw_zip(entries), "long names"};
    }
    case 7: {
      RawEntry entry = deflated_entry("Payload/vorn.app/bomb.bin", std::string(200000 + random() % 100000, 'z'));
      entry.uncomp_size = entry.comp_size * (1 + random() % 5000) + random() % 2048;
      return {raw_zip({stored_entry("Payload/vorn.app/a.txt", "a"), entry}), "declared size beyond the data"};
    }
    case 8: {
      RawEntry entry = random() % 2 ? deflated_entry("Payload/vorn.app/z64.bin", varied_text(random, 5000))
                                    : stored_entry("Payload/vorn.app/z64.bin", varied_text(random, 5000));
      entry.zip64 = true;
      const int which = random() % 3;
      if (which != 1) entry.uncomp_size = huge64(random);
      if (which != 0) entry.comp_size = huge64(random);
      return {raw_zip({entry, stored_entry("Payload/vorn.app/b.txt", "b")}), "ZIP64 huge sizes"};
    }
    default:
      flip(random, zip, span.local, 30, 1);
      flip(random, zip, span.central, 46, 1);
      flip(random, zip, span.data, span.comp_size, 2);
      return {zip, "several kinds"};
  }
}

}  // namespace

TEST(ExtractRobustness, DamagedArchivesEndInADocumentedOutcome) {
  std::mt19937 random(20261218);
  const std::vector<std::string> seeds = seed_archives(random);
  Sandbox box = make_sandbox(make_work_folder("robustness Ω"), "sandbox");
  const int kCases = 4000;
  std::map<std::string, int> by_outcome, by_damage;
  std::map<std::string, ULONGLONG> ms_by_damage;
  int failures = 0;
  const ULONGLONG start = GetTickCount64();
  for (int index = 0; index < kCases && failures < 10; ++index) {
    const auto [archive, damage] = mutate(random, seeds);
    ++by_damage[damage];
    const ULONGLONG case_start = GetTickCount64();
    const Outcome outcome = run_case(box, archive, std::to_string(index));
    ms_by_damage[damage] += GetTickCount64() - case_start;
    const std::string kind = outcome_kind(outcome, box.ipa);
    ++by_outcome[kind.empty() ? "UNDOCUMENTED" : kind];
    // Deflate cannot make more of the archive's bytes than this; more would mean
    // an inflater that goes on producing output from damaged data.
    const bool too_much = outcome.bytes > 1032 * std::uint64_t(archive.size()) + 1024 * outcome.files;
    if (kind.empty() || !outcome.stray.empty() || outcome.archive_changed || too_much) {
      ++failures;
      const std::string kept = box.root + " case " + std::to_string(index) + ".ipa";
      write_bytes(kept, archive);
      ADD_FAILURE() << "case " << index << " (" << damage << "), kept as " << kept << ": result "
                    << outcome.extracted << ", " << outcome.files << " files, output \"" << outcome.output << "\""
                    << (outcome.stray.empty() ? "" : ", outside the destination: " + outcome.stray.front())
                    << (outcome.archive_changed ? ", the archive was changed" : "")
                    << (too_much ? ", " + std::to_string(outcome.bytes) + " bytes written" : "");
    }
  }
  std::printf("%d damaged archives in %.1f s\n", kCases, (GetTickCount64() - start) / 1000.0);
  for (const auto& [kind, count] : by_outcome) std::printf("  %5d %s\n", count, kind.c_str());
  std::printf("by damage:\n");
  for (const auto& [damage, count] : by_damage) {
    std::printf("  %5d %s (%.1f s)\n", count, damage.c_str(), ms_by_damage[damage] / 1000.0);
  }
  EXPECT_EQ(by_outcome["UNDOCUMENTED"], 0);
  // The mutations reach every outcome, so the run is not blind to any of them.
  for (const char* kind : {"extracted", "not a valid .ipa (zip)", "does not contain Payload/vorn.app",
                           "failed to extract"}) {
    EXPECT_GT(by_outcome[kind], 0) << kind;
  }
}

// Blanks, dots, colons and device names in path segments: the Windows path
// rules (and Wine's) strip, join or redirect some of them. Whatever they do,
// nothing may land outside the destination.
TEST(ExtractRobustness, NamesThatPathRulesTreatSpeciallyStayInside) {
  const char* tails[] = {
      ".. /probe.txt",      ".. /.. /.. /.. /probe.txt", "../ /probe.txt",    ".../probe.txt",
      ".../.../.../.../probe.txt", "..../probe.txt", "... /probe.txt",  ". ./probe.txt",
      ".. ./probe.txt",     "..\t/probe.txt",    ". /. /probe.txt",      "a./probe.txt",
      "a /probe.txt",       " /probe.txt",        "./probe.txt",          "a/./../probe.txt",
      "C:/probe.txt",       "C:probe.txt",        "a:probe.txt",          "a:b:c/probe.txt",
      "Z:\\tmp\\probe.txt",  "\\\\?\\Z:\\tmp\\probe.txt", "\\\\.\\Z:\\tmp\\probe.txt",
      "//server/share/probe.txt", "\\probe.txt",   "/probe.txt",          "..:/probe.txt",
      ":../probe.txt",      "..::$DATA/probe.txt", "probe.txt::$DATA",    "probe.txt.",
      "probe.txt ",         "CON",                "NUL",                  "aux.txt",
      "COM1",               "LPT1.txt",           "CONIN$",               "probe.txt\x01",
  };
  const std::string work = make_work_folder("path rules");
  int stray_count = 0;
  int index = 0;
  for (const char* tail : tails) {
    const std::string name = std::string("Payload/vorn.app/") + tail;
    // A sandbox of its own: some of these names make folders that cannot be deleted.
    Sandbox box = make_sandbox(work, std::to_string(index++));
    const std::string archive =
        raw_zip({stored_entry("Payload/vorn.app/ok.txt", "ok"), stored_entry(name, "probe")});
    const Outcome outcome = run_case(box, archive, "case");
    std::string made;
    for (const std::string& entry : outcome.made) made += " [" + entry + "]";
    std::printf("%-40s %s%s\n", name.c_str(), outcome.extracted ? "extracted:" : outcome.output.c_str(), made.c_str());
    EXPECT_NE(outcome_kind(outcome, box.ipa), "") << name << ": " << outcome.output;
    EXPECT_TRUE(outcome.stray.empty()) << name << " escaped to " << outcome.stray.front();
    stray_count += static_cast<int>(outcome.stray.size());
    EXPECT_FALSE(outcome.archive_changed) << name;
  }
  // Above the sandbox, and at the places absolute names point to.
  std::string dir = work + "\\0";
  for (int level = 0; level < 6 && dir.find('\\') != std::string::npos; ++level) {
    dir = dir.substr(0, dir.rfind('\\'));
    EXPECT_FALSE(path_exists(dir + "\\probe.txt")) << dir;
  }
  EXPECT_FALSE(path_exists("Z:\\tmp\\probe.txt"));
  EXPECT_FALSE(path_exists("C:\\probe.txt"));
  EXPECT_EQ(stray_count, 0);
}
