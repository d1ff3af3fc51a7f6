// The launcher's pure pieces and report, in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "build_settings.h"
#include "launcher/game_start.h"
#include "launcher/install_folder.h"
#include "launcher/report.h"
#include "launcher/setup_lock.h"
#include "launcher/startup.h"
#include "pipeline/stamp.h"
#include "pipeline/build_game.h"
#include "platform/files.h"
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

// The setup lock within one process: a second open of the lock file is another
// start, since a byte-range lock belongs to the handle that took it.

// A work folder with a build folder, as the launcher makes it before the lock.
std::string folder_with_build(const std::string& name) {
  const std::string base = make_work_folder(name);
  CreateDirectoryA((base + "\\build").c_str(), nullptr);
  return base;
}

TEST(SetupLock, IsTakenOnceWhileHeldAndTheHolderTellsItsProcess) {
  const std::string base = folder_with_build("lock held \xC3\xBC");
  const std::string other = folder_with_build("lock other \xC3\xBC");
  EXPECT_FALSE(setup_lock_held(base));
  const SetupLock first = take_setup_lock(base);
  publish_setup_console(first);
  const SetupLock second = take_setup_lock(base);
  EXPECT_TRUE(first.ours);
  EXPECT_NE(first.file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(second.ours);
  EXPECT_TRUE(setup_lock_held(base));
  EXPECT_FALSE(setup_lock_held(other));
  EXPECT_TRUE(take_setup_lock(other).ours);
  // Readable while held: the holder's process id comes first.
  const std::string told = read_bytes(setup_lock_path(base));
  ASSERT_GE(told.size(), sizeof(DWORD));
  DWORD pid = 0;
  memcpy(&pid, told.data(), sizeof pid);
  EXPECT_EQ(pid, GetCurrentProcessId());
}

// Windows refuses to open a read-only file for writing; Wine, run as root as
// here, does not. So besides showing that such a file blocks nothing and keeps
// no stale holder, the file is left plain: made the launcher's own before it
// is opened, as Windows needs it.
TEST(SetupLock, AReadOnlyHiddenLockFileIsTakenAndWhatItHeldIsGone) {
  const std::string base = folder_with_build("lock read-only \xC3\xBC");
  write_bytes(setup_lock_path(base), "stale");
  SetFileAttributesA(setup_lock_path(base).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
  const SetupLock lock = take_setup_lock(base);
  EXPECT_TRUE(lock.ours);
  EXPECT_TRUE(setup_lock_held(base));
  // What an earlier holder told is gone with it.
  EXPECT_EQ(read_bytes(setup_lock_path(base)), "");
  EXPECT_EQ(GetFileAttributesA(setup_lock_path(base).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
}

// Another program holds the lock file without sharing: no start can hold the
// lock, so a built game's start gives way to none. (A start that would build
// ends in a box: LockFileHeldByAnotherProgram in setup_lifetime_test.cpp.)
TEST(SetupLock, ALockFileHeldWithoutSharingIsHeldByNoStart) {
  const std::string base = folder_with_build("lock unshared \xC3\xBC");
  HANDLE other = CreateFileA(setup_lock_path(base).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(setup_lock_held(base));
  CloseHandle(other);
}

TEST(SetupLock, WithoutABuildFolderThereIsNoLockToWaitFor) {
  const std::string base = make_work_folder("lock no build \xC3\xBC");
  EXPECT_FALSE(setup_lock_held(base));
  const SetupLock lock = take_setup_lock(base);
  EXPECT_TRUE(lock.ours);
  EXPECT_EQ(lock.file, INVALID_HANDLE_VALUE);
}

TEST(GameCommandLine, QuotesTheGamePathAndKeepsTheArguments) {
  EXPECT_EQ(game_command_line("C:\\My Games\\Vorn Ω", "-w  \"x y\""), "\"C:\\My Games\\Vorn Ω\\vorn.exe\" -w  \"x y\"");
  EXPECT_EQ(game_command_line("C:\\My Games\\Vorn", ""), "\"C:\\My Games\\Vorn\\vorn.exe\" ");
}

TEST(FolderOf, IsEverythingBeforeTheLastBackslash) {
  EXPECT_EQ(folder_of("C:\\Games\\Vorn Ruckwall\\VornRuckwall.exe"), "C:\\Games\\Vorn Ruckwall");
  EXPECT_EQ(folder_of("VornRuckwall.exe"), "VornRuckwall.exe");
}

// The module path that answer_as_windows gives, and the largest buffer asked with.
std::string module_path_told;
DWORD largest_buffer_asked = 0;

// GetModuleFileNameA as Microsoft's page has it: a path that does not fit is
// cut to the buffer, its null included, and the buffer's size is returned with
// ERROR_INSUFFICIENT_BUFFER. (Wine cuts without a word: MachineLimits.AFolderOfMoreBytesThanMaxPathIsTakenWhole.)
DWORD WINAPI answer_as_windows(HMODULE, LPSTR buffer, DWORD size) {
  largest_buffer_asked = std::max(largest_buffer_asked, size);
  if (module_path_told.size() < size) {
    memcpy(buffer, module_path_told.c_str(), module_path_told.size() + 1);
    return static_cast<DWORD>(module_path_told.size());
  }
  memcpy(buffer, module_path_told.data(), size - 1);
  buffer[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD WINAPI answer_nothing(HMODULE, LPSTR, DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

std::string repeated(const std::string& letter, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += letter;
  return text;
}

TEST(WholeModulePath, GrowsUntilThePathFitsAndNeverGivesACutOne) {
  const std::string cyrillic = "\xD0\xB6", euro = "\xE2\x82\xAC";
  struct Case {
    const char* name;
    std::string path;
    bool whole;
  } cases[] = {
      {"short", "C:\\Games\\Vorn Ruckwall\\VornRuckwall.exe", true},
      {"259 bytes", "C:\\" + std::string(239, 'g') + "\\VornRuckwall.exe", true},
      {"200 letters of 2 bytes", "C:\\" + repeated(cyrillic, 200) + "\\VornRuckwall.exe", true},
      // The longest path Windows allows, 32,767 units, each of three bytes.
      {"the longest", "C:\\" + repeated(euro, 32764), true},
      {"longer than any path", "C:\\" + repeated(euro, 32767), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module_path_told = c.path;
    largest_buffer_asked = 0;
    EXPECT_EQ(whole_module_path(answer_as_windows), c.whole ? c.path : "");
    if (!c.whole) {
      EXPECT_GE(largest_buffer_asked, 32767u * 3 + 1);
    }
  }
  EXPECT_EQ(whole_module_path(answer_nothing), "");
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
