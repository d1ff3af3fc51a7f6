// The file-system helpers against real folders below the harness's work area.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <unordered_set>

#include "tests/harness/harness.h"

static bool is_folder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

static bool is_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

TEST(MakeDirs, CreatesEveryFolderOfAPathWithMixedSeparators) {
  const std::string dir = make_work_folder("make_dirs mixed ü");
  make_dirs(dir + "\\a/b\\c");
  EXPECT_TRUE(is_folder(dir + "\\a"));
  EXPECT_TRUE(is_folder(dir + "\\a\\b"));
  EXPECT_TRUE(is_folder(dir + "\\a\\b\\c"));
}

TEST(MakeDirs, LeavesAnExistingPathAsItIs) {
  const std::string dir = make_work_folder("make_dirs existing");
  write_bytes(dir + "\\a\\b\\kept.txt", "kept");
  make_dirs(dir + "\\a\\b");
  EXPECT_EQ(folder_names(dir + "\\a\\b"), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(read_bytes(dir + "\\a\\b\\kept.txt"), "kept");
}

// Relative paths in a fresh current folder: the first three bytes are never a
// cut of their own, so only a path of three bytes or more creates anything.
TEST(MakeDirs, PathsOfOneOrTwoBytesCreateNothing) {
  const std::string dir = make_work_folder("make_dirs short");
  char old_cwd[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, old_cwd);
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  make_dirs("q");
  make_dirs("qz");
  make_dirs("r/");
  make_dirs("xyz");
  SetCurrentDirectoryA(old_cwd);
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"xyz"});
}

// Many paths, each folder made once: one noted as made is not made again.
TEST(MakeDirs, AFolderNotedAsMadeIsNotMadeAgain) {
  const std::string dir = make_work_folder("make_dirs once \xC3\xBC");
  std::unordered_set<std::string> made;
  make_dirs(dir + "\\a/b\\c", made);
  EXPECT_TRUE(is_folder(dir + "\\a\\b\\c"));
  EXPECT_EQ(made.count(dir + "\\a"), 1u);
  EXPECT_EQ(made.count(dir + "\\a/b"), 1u);
  EXPECT_EQ(made.count(dir + "\\a/b\\c"), 1u);
  // Gone behind the note's back: the note decides, as it stands for a folder made in this run.
  ASSERT_TRUE(RemoveDirectoryA((dir + "\\a\\b\\c").c_str()));
  make_dirs(dir + "\\a/b\\c", made);
  EXPECT_FALSE(is_folder(dir + "\\a\\b\\c"));
  ASSERT_TRUE(RemoveDirectoryA((dir + "\\a\\b").c_str()));
  make_dirs(dir + "\\a/b\\d", made);
  EXPECT_FALSE(is_folder(dir + "\\a\\b"));
  // A folder not noted yet is made, with what is missing above it that is not noted either.
  make_dirs(dir + "\\e\\f", made);
  EXPECT_TRUE(is_folder(dir + "\\e\\f"));
}

TEST(RemoveTree, MissingFolderIsANoOp) {
  const std::string dir = make_work_folder("remove_tree missing");
  write_bytes(dir + "\\beside.txt", "x");
  remove_tree(dir + "\\absent");
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{"beside.txt"});
}

TEST(RemoveTree, RemovesThreeLevelsWithFilesAtEveryLevel) {
  const std::string dir = make_work_folder("remove_tree deep Ω");
  const std::string top = dir + "\\top";
  write_bytes(top + "\\one.txt", "1");
  write_bytes(top + "\\a\\two.txt", "22");
  write_bytes(top + "\\a\\b\\three.txt", "333");
  write_bytes(top + "\\a\\b\\c\\four.txt", "4444");
  write_bytes(top + "\\a\\side\\five.txt", "");
  remove_tree(top);
  EXPECT_FALSE(path_exists(top));
  EXPECT_TRUE(is_folder(dir)) << "the folder above stays";
}

TEST(RemoveTree, RemovesAnEmptyFolder) {
  const std::string dir = make_work_folder("remove_tree empty");
  make_dirs(dir + "\\empty");
  remove_tree(dir + "\\empty");
  EXPECT_TRUE(folder_names(dir).empty());
}

TEST(EmptyFolder, MakesAMissingFolderAndEmptiesAnExistingOneAtEveryLevel) {
  const std::string dir = make_work_folder("empty_folder levels ü");
  empty_folder(dir + "\\made\\below");
  EXPECT_TRUE(is_folder(dir + "\\made\\below"));

  const std::string top = dir + "\\top";
  write_bytes(top + "\\one.txt", "1");
  write_bytes(top + "\\a\\two.txt", "22");
  write_bytes(top + "\\a\\b\\three.txt", "333");
  empty_folder(top);
  EXPECT_TRUE(is_folder(top));
  EXPECT_TRUE(folder_names(top).empty());
}

// A folder removed while something holds it goes only when it is let go, and
// with it every file made in it by then; one emptied instead stays.
TEST(EmptyFolder, AFolderThatSomethingHoldsStaysWhenItIsLetGo) {
  const std::string dir = make_work_folder("empty_folder held ü") + "\\obj";
  write_bytes(dir + "\\0.log", "from the start before");
  write_bytes(dir + "\\sub\\1.o", "object");
  HANDLE holder = hold_folder(dir);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  empty_folder(dir);
  CloseHandle(holder);
  EXPECT_TRUE(is_folder(dir));
  EXPECT_TRUE(folder_names(dir).empty());
  // As the launcher creates a compile log there: into the folder as it is.
  HANDLE log = CreateFileA((dir + "\\0.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_NE(log, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(log);
}

// The launcher's own folders: a file that Windows will not delete as it stands is cleared first.
TEST(EmptyFolder, DeletesReadOnlyHiddenAndSystemFilesAtEveryLevel) {
  const std::string dir = make_work_folder("empty_folder attributes \xC3\xBC") + "\\obj";
  const char* files[] = {"\\a.o", "\\sub\\b.o", "\\sub\\deep\\finished_jobs.txt"};
  const DWORD attributes[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN,
                              FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM};
  for (int i = 0; i < 3; ++i) {
    write_bytes(dir + files[i], "kept?");
    ASSERT_TRUE(SetFileAttributesA((dir + files[i]).c_str(), attributes[i]));
  }
  empty_folder(dir);
  EXPECT_TRUE(is_folder(dir));
  EXPECT_EQ(folder_names(dir), std::vector<std::string>{});
}

TEST(RemoveTree, AReadOnlyFileKeepsItsFoldersUpToTheGivenOne) {
  const std::string name = "remove_tree read-only";
  const std::string locked = "\\top\\keep\\deep\\locked.txt";
  // A run that stopped half-way left the file read-only; make it deletable again.
  SetFileAttributesA((make_work_folder(name) + locked).c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::string dir = make_work_folder(name);
  const std::string top = dir + "\\top";
  write_bytes(top + "\\x.txt", "x");
  write_bytes(top + "\\keep\\y.txt", "y");
  write_bytes(top + "\\keep\\deep\\z.txt", "z");
  write_bytes(dir + locked, "locked");
  write_bytes(top + "\\other\\w.txt", "w");
  write_bytes(top + "\\other\\inner\\v.txt", "v");
  ASSERT_TRUE(SetFileAttributesA((dir + locked).c_str(), FILE_ATTRIBUTE_READONLY));

  remove_tree(top);

  EXPECT_EQ(folder_names(top), std::vector<std::string>{"keep"});
  EXPECT_EQ(folder_names(top + "\\keep"), std::vector<std::string>{"deep"});
  EXPECT_EQ(folder_names(top + "\\keep\\deep"), std::vector<std::string>{"locked.txt"});
  EXPECT_EQ(read_bytes(dir + locked), "locked");

  SetFileAttributesA((dir + locked).c_str(), FILE_ATTRIBUTE_NORMAL);
  remove_tree(top);
  EXPECT_FALSE(path_exists(top));
}

struct ListingCase {
  const char* name;
  const char* folder;
  std::vector<std::string> files;    // created in the folder
  std::vector<std::string> folders;  // created in the folder
  const char* pattern;               // the last component of the pattern
  std::vector<std::string> listed;   // the names list_files gives, in order
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

class ListFiles : public testing::TestWithParam<ListingCase> {};

TEST_P(ListFiles, GivesTheMatchingFilesAsFullPathsInByteOrder) {
  const ListingCase& c = GetParam();
  const std::string dir = make_work_folder(c.folder);
  for (const std::string& file : c.files) write_bytes(dir + "\\" + file, file);
  for (const std::string& folder : c.folders) make_dirs(dir + "\\" + folder);
  std::vector<std::string> expected;
  for (const std::string& name : c.listed) expected.push_back(dir + "\\" + name);
  EXPECT_EQ(list_files(dir + "\\" + c.pattern), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListFiles,
    testing::Values(
        // Names differing only in case cannot be created side by side through
        // Win32; this case comes from a folder that CMake fills on the host.
        ListingCase{"FoldersSkipped", "list_files folders skipped", {"b.ipa", "0.ipa", "notes.txt", "ab.ipa"},
                    {"c.ipa", "d"}, "*.ipa", {"0.ipa", "ab.ipa", "b.ipa"}},
        ListingCase{"CapitalExtensions", "list_files capitals", {"X.IPA", "y.Ipa", "z.ipa"}, {}, "*.ipa",
                    {"X.IPA", "y.Ipa", "z.ipa"}},
        // Unsigned bytes: the two bytes of "é" (C3 A9) come after every ASCII letter.
        ListingCase{"NonAsciiAfterAscii", "list_files non-ASCII", {"é.ipa", "z.ipa", "~.ipa", "Ω.ipa", "A.ipa"}, {},
                    "*.ipa", {"A.ipa", "z.ipa", "~.ipa", "é.ipa", "Ω.ipa"}},
        ListingCase{"NameBeforeItsLongerForm", "list_files prefix", {"a.ipa.ipa", "a.ipa", "a.ipa.txt"}, {}, "*.ipa",
                    {"a.ipa", "a.ipa.ipa"}},
        ListingCase{"NoMatch", "list_files no match", {"a.txt"}, {"b.ipa"}, "*.ipa", {}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST(ListFiles, MixedCaseNamesOfOneFolderComeInByteOrder) {
  const std::string dir = std::string(VORN_LISTING_DIR);
  EXPECT_EQ(list_files(dir + "\\*.ipa"),
            (std::vector<std::string>{dir + "\\A.ipa", dir + "\\a.ipa", dir + "\\b.ipa"}));
}

TEST(ForEachFileBelow, HandsOverEveryFileAndTellsWhetherEveryFolderWasListed) {
  const std::string dir = make_work_folder("for_each_file_below \xC3\xBC");
  write_bytes(dir + "\\one.txt", "1");
  write_bytes(dir + "\\a\\two.txt", "22");
  write_bytes(dir + "\\a\\b\\three.txt", "333");
  write_bytes(dir + "\\c\\four.txt", "4444");
  const auto listed = [&](std::set<std::string>& files) {
    return for_each_file_below(dir, [&](const TreeFile& file) {
      files.insert(file.path + ":" + std::to_string(file.size));
    });
  };
  std::set<std::string> files;
  EXPECT_TRUE(listed(files));
  EXPECT_EQ(files, (std::set<std::string>{"one.txt:1", "a\\two.txt:2", "a\\b\\three.txt:3", "c\\four.txt:4"}));

  // A file held without sharing is still listed; a folder held so is not.
  HANDLE file = CreateFileA((dir + "\\a\\two.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  files.clear();
  EXPECT_TRUE(listed(files));
  EXPECT_EQ(files.size(), 4u);
  CloseHandle(file);
  HANDLE folder = CreateFileA((dir + "\\a\\b").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(folder, INVALID_HANDLE_VALUE);
  files.clear();
  EXPECT_FALSE(listed(files));
  EXPECT_EQ(files, (std::set<std::string>{"one.txt:1", "a\\two.txt:2", "c\\four.txt:4"}));
  CloseHandle(folder);

  // A missing folder holds nothing, and that is all there is to list.
  bool visited = false;
  EXPECT_TRUE(for_each_file_below(dir + "\\missing", [&](const TreeFile&) { visited = true; }));
  EXPECT_FALSE(visited);
}

TEST(ListFiles, MissingFolderGivesAnEmptyList) {
  const std::string dir = make_work_folder("list_files missing");
  EXPECT_TRUE(list_files(dir + "\\absent\\*.ipa").empty());
}

TEST(ReadFileText, MissingAndEmptyFilesGiveEmptyText) {
  const std::string dir = make_work_folder("read_file_text empty");
  write_bytes(dir + "\\empty.txt", "");
  ASSERT_TRUE(is_file(dir + "\\empty.txt"));
  EXPECT_EQ(read_file_text(dir + "\\empty.txt"), "");
  EXPECT_EQ(read_file_text(dir + "\\absent.txt"), "");
}

TEST(ReadFileText, GivesEveryByteOfAFileLongerThanTwoChunks) {
  const std::string dir = make_work_folder("read_file_text bytes");
  // Zero bytes, CR LF pairs, lone CR and LF, Ctrl-Z and high bytes, 10000 in all.
  std::string bytes;
  for (int i = 0; bytes.size() < 10000; ++i) {
    bytes += "line\r\n";
    bytes += static_cast<char>(i % 256);
    bytes += i % 3 == 0 ? std::string("\0\r", 2) : std::string("\n\x1a\xff", 3);
  }
  bytes.resize(10000);
  write_bytes(dir + "\\data.bin", bytes);
  const std::string text = read_file_text(dir + "\\data.bin");
  EXPECT_EQ(text.size(), 10000u);
  EXPECT_TRUE(text == bytes) << "the bytes differ";
}

// ---- Waiting for a file that something holds.

// An attempt that fails with ERROR_SHARING_VIOLATION until its successful call,
// taking pause_ms each time; counts its calls.
struct HeldAttempt {
  int succeeds_on = 0;  // 0: never
  DWORD pause_ms = 0;
  int calls = 0;
  bool operator()() {
    ++calls;
    Sleep(pause_ms);
    if (calls == succeeds_on) return true;
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
};

// A sharing violation counts as held whatever the path, so the attempts name a file that is not there.
static const char kNoFile[] = "C:\\no such folder\\held.log";

TEST(RetryWhileHeld, TriesAgainUntilTheAttemptSucceeds) {
  HeldAttempt attempt{3};
  EXPECT_TRUE(retry_while_held(kNoFile, std::ref(attempt), held_file_deadline()));
  EXPECT_EQ(attempt.calls, 3);
}

// The bound is elapsed time: attempts that take long themselves do not stretch it
// (counting 10 ms pauses, 40 ms attempts would have waited ten seconds).
TEST(RetryWhileHeld, GivesUpOnceTheBoundHasPassedHoweverLongEachAttemptTakes) {
  HeldAttempt attempt{0, 40};
  const ULONGLONG start = GetTickCount64();
  EXPECT_FALSE(retry_while_held(kNoFile, std::ref(attempt), held_file_deadline()));
  const ULONGLONG elapsed = GetTickCount64() - start;
  EXPECT_GE(elapsed, kHeldFileWaitMs);
  EXPECT_LT(elapsed, 2 * kHeldFileWaitMs) << attempt.calls << " attempts";
}

TEST(MayBeHeld, OnlyWhatAWaitCanFreeCountsAsHeld) {
  const std::string dir = make_work_folder("may_be_held ü");
  const std::string plain = dir + "\\plain.log", read_only = dir + "\\read-only.log", folder = dir + "\\folder.log";
  // A run that stopped half-way left the file read-only; make it writable again.
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
  write_bytes(plain, "x");
  write_bytes(read_only, "x");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  make_dirs(folder);
  const struct {
    std::string path;
    DWORD error;
    bool held;
  } cases[] = {
      {plain, ERROR_SHARING_VIOLATION, true},
      {read_only, ERROR_SHARING_VIOLATION, true},
      {plain, ERROR_ACCESS_DENIED, true},  // as a file whose delete is pending
      {dir + "\\gone.log", ERROR_ACCESS_DENIED, true},
      {read_only, ERROR_ACCESS_DENIED, false},
      {folder, ERROR_ACCESS_DENIED, false},
      {plain, ERROR_FILE_NOT_FOUND, false},
      {plain, ERROR_PATH_NOT_FOUND, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " error " + std::to_string(c.error));
    EXPECT_EQ(may_be_held(c.path, c.error), c.held);
    SetLastError(c.error);
    may_be_held(c.path, c.error);
    EXPECT_EQ(GetLastError(), c.error) << "the last error stays";
  }
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(RetryWhileHeld, DoesNotWaitForAReadOnlyFile) {
  const std::string path = make_work_folder("retry_while_held read-only") + "\\locked.log";
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  write_bytes(path, "locked");
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  int calls = 0;
  EXPECT_FALSE(retry_while_held(path, [&] { return ++calls, DeleteFileA(path.c_str()) != 0; }, held_file_deadline()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(calls, 1);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}
