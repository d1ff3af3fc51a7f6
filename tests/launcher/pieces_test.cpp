// The launcher's pure pieces and its setup lock, in-process.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher/game_start.h"
#include "launcher/setup_lock.h"
#include "launcher/startup.h"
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
  ConsoleAccount console;
  console.opened = true;
  console.tries = {2, ERROR_INTERNAL_ERROR};
  publish_setup_console(first, console);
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
  // And how its console went: opened at the second attempt, after Wine's start error.
  const SetupWindows windows = read_setup_windows(base);
  EXPECT_EQ(windows.pid, GetCurrentProcessId());
  EXPECT_EQ(windows.console_attempts, 2u);
  EXPECT_EQ(windows.console_error, static_cast<DWORD>(ERROR_INTERNAL_ERROR));
  EXPECT_EQ(read_setup_windows(other).pid, 0u) << "nothing told there yet";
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

