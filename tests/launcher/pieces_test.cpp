// The launcher's pure pieces and report, in-process.
#include <gtest/gtest.h>

#include "build_settings.h"
#include "launcher/game_start.h"
#include "launcher/install_folder.h"
#include "launcher/report.h"
#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "pipeline/stamp.h"
#include "pipeline/build_game.h"
#include "tests/harness/harness.h"

struct RebuildCase {
  std::string tail;
  std::string forwarded;
  bool found;
};

void PrintTo(const RebuildCase& c, std::ostream* out) { *out << "tail [" << c.tail << "]"; }

class TakeRebuildOption : public testing::TestWithParam<RebuildCase> {};

TEST_P(TakeRebuildOption, RemovesTheFirstOccurrenceOnly) {
  std::string args = GetParam().tail;
  EXPECT_EQ(take_rebuild_option(args), GetParam().found);
  EXPECT_EQ(args, GetParam().forwarded);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakeRebuildOption,
                         testing::Values(RebuildCase{"--rebuild", "", true},
                                         RebuildCase{"-a --rebuild -b", "-a  -b", true},
                                         RebuildCase{"--rebuild --rebuild", " --rebuild", true},
                                         RebuildCase{"x--rebuild--rebuild", "x--rebuild", true},
                                         RebuildCase{"--rebuildX y", "X y", true},
                                         RebuildCase{"--REBUILD", "--REBUILD", false},
                                         RebuildCase{"-rebuild --rebuil", "-rebuild --rebuil", false},
                                         RebuildCase{"\"--rebuild\"", "\"\"", true},
                                         RebuildCase{"", "", false}));

struct StampCase {
  std::string content;
  bool current;
};

void PrintTo(const StampCase& c, std::ostream* out) { *out << testing::PrintToString(c.content); }

class StampIsCurrent : public testing::TestWithParam<StampCase> {};

TEST_P(StampIsCurrent, NeedsTheWholePrefixAtTheStart) {
  EXPECT_EQ(stamp_is_current(GetParam().content), GetParam().current) << GetParam().content;
}

static std::string prefix() { return std::string(kLauncherVersion) + " " + kExpectedDigest; }

static std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// The digest with its last digit changed.
static std::string other_digest() {
  std::string digest = kExpectedDigest;
  digest.back() = digest.back() == '0' ? '1' : '0';
  return digest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StampIsCurrent,
    testing::Values(StampCase{prefix() + "\r\n", true}, StampCase{prefix() + "\n", true},
                    StampCase{prefix() + " built on Tuesday", true}, StampCase{prefix(), true},
                    StampCase{"1.1 " + std::string(kExpectedDigest) + "\r\n", false},
                    StampCase{std::string(kLauncherVersion) + " " + other_digest() + "\r\n", false},
                    StampCase{std::string(kLauncherVersion) + " " + upper(kExpectedDigest) + "\r\n", false},
                    StampCase{prefix().substr(0, 43), false}, StampCase{" " + prefix(), false},
                    StampCase{"", false}));

TEST(StampPrefix, IsVersionBlankDigest) {
  EXPECT_EQ(std::string(kLauncherVersion), "1.0");
  EXPECT_EQ(stamp_prefix().size(), 44u);
  EXPECT_EQ(stamp_prefix(), prefix());
}

struct LockNames {
  const char* name;
  const char* one;
  const char* other;
  bool same;
};

void PrintTo(const LockNames& c, std::ostream* out) { *out << c.name; }

class SetupLockName : public testing::TestWithParam<LockNames> {};

TEST_P(SetupLockName, IsOneForEachFolderWhateverItsLetterCase) {
  const LockNames& c = GetParam();
  const std::string one = setup_lock_name(c.one);
  EXPECT_EQ(one == setup_lock_name(c.other), c.same) << one;
  // A name in the session's space, then nothing a kernel object name reserves.
  ASSERT_TRUE(one.rfind("Local\\VornRuckwall-setup-", 0) == 0) << one;
  EXPECT_EQ(one.find_first_not_of("0123456789abcdef", sizeof "Local\\VornRuckwall-setup-" - 1), std::string::npos) << one;
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, SetupLockName,
    testing::Values(LockNames{"OtherCase", "C:\\Games\\Vorn", "c:\\games\\VORN", true},
                    LockNames{"OtherCaseBeyondAscii", "C:\\Spiele\\J\xC3\xBCrgen \xCE\xA9",
                              "C:\\SPIELE\\J\xC3\x9CRGEN \xCF\x89", true},
                    LockNames{"OtherFolder", "C:\\Games\\Vorn", "C:\\Games\\Vorn2", false},
                    LockNames{"OtherDrive", "C:\\Games\\Vorn", "D:\\Games\\Vorn", false},
                    LockNames{"OtherLetter", "C:\\Games\\J\xC3\xBCrgen", "C:\\Games\\Jurgen", false}),
    [](const testing::TestParamInfo<LockNames>& info) { return std::string(info.param.name); });

TEST(GameCommandLine, QuotesTheGamePathAndKeepsTheArguments) {
  EXPECT_EQ(game_command_line("C:\\My Games\\Vorn Ω", "-w  \"x y\""), "\"C:\\My Games\\Vorn Ω\\vorn.exe\" -w  \"x y\"");
  EXPECT_EQ(game_command_line("C:\\My Games\\Vorn", ""), "\"C:\\My Games\\Vorn\\vorn.exe\" ");
}

TEST(FolderOf, IsEverythingBeforeTheLastBackslash) {
  EXPECT_EQ(folder_of("C:\\Games\\Vorn Ruckwall\\VornRuckwall.exe"), "C:\\Games\\Vorn Ruckwall");
  EXPECT_EQ(folder_of("VornRuckwall.exe"), "VornRuckwall.exe");
}

TEST(FailureBoxText, NamesTheBuildLogAfterAnEmptyLine) {
  base_dir = "C:\\Games\\Vorn Jürgen";
  EXPECT_EQ(failure_box_text("The compile step failed.\nSee the log."),
            "The compile step failed.\nSee the log.\n\nDetails: C:\\Games\\Vorn Jürgen\\build\\build_log.txt");
  base_dir.clear();
}

TEST(ElapsedSeconds, CountsWholeSecondsAcrossOneWrap) {
  EXPECT_EQ(elapsed_seconds(5000, 5000), 0ul);
  EXPECT_EQ(elapsed_seconds(5000, 5999), 0ul);
  EXPECT_EQ(elapsed_seconds(100, 62000), 61ul);
  EXPECT_EQ(elapsed_seconds(0xFFFFF000u, 0x00001000u), 8ul);
}

TEST(PathWithCompilers, PutsTheCompilerFolderFirst) {
  EXPECT_EQ(path_with_compilers("C:\\V R\\toolchain", "C:\\Windows;C:\\bin"), "C:\\V R\\toolchain\\gcc\\bin;C:\\Windows;C:\\bin");
  EXPECT_EQ(path_with_compilers("C:\\V R\\toolchain", ""), "C:\\V R\\toolchain\\gcc\\bin;");
}

// A text of 3000 bytes without line ends, so both streams store it unchanged.
static std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += static_cast<char>('a' + i % 26) + std::to_string(i);
  return text.substr(0, 3000);
}

TEST(Report, CutsALongTextTo2047BytesOnBothStreams) {
  const std::string dir = make_work_folder("report long");
  BuildLog = fopen((dir + "\\build_log.txt").c_str(), "w");
  ASSERT_NE(BuildLog, nullptr);
  const std::string text = long_text();
  const std::string console = stdout_of([&] { report("%s", text.c_str()); });
  fclose(BuildLog);
  BuildLog = nullptr;
  EXPECT_EQ(console, text.substr(0, 2047));
  EXPECT_EQ(read_bytes(dir + "\\build_log.txt"), text.substr(0, 2047));
}

TEST(Report, WithoutABuildLogWritesToTheConsoleOnly) {
  ASSERT_EQ(BuildLog, nullptr);
  const std::string console = stdout_of([] { report("Step %d/5: %s %zu\n", 4, "compile", std::size_t{12}); });
  EXPECT_EQ(without_crlf(console), "Step 4/5: compile 12\n");
}
