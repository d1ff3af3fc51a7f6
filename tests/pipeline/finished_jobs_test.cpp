// The record of finished jobs read back: the last line of a name decides, and a
// line that is not whole counts for nothing. The digest of what every compile
// reads: taken by content, and empty where anything of it cannot be read.
#include "pipeline/finished_jobs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "pipeline/compile_jobs.h"
#include "platform/files.h"
#include "platform/sha1.h"
#include "tests/harness/harness.h"

namespace {

const std::string kKeyA(40, 'a');
const std::string kKeyB(40, 'b');
const std::string kDigest = "a9993e364706816aba3e25717850c26c9cd0d89d";

FinishedJob job(const std::string& name, const std::string& key, unsigned long long size) {
  FinishedJob finished;
  finished.name = name;
  finished.key = key;
  finished.size = size;
  finished.digest = kDigest;
  return finished;
}

std::string described(const std::vector<FinishedJob>& jobs) {
  std::string text;
  for (const FinishedJob& j : jobs) text += j.name + ":" + j.key.substr(0, 1) + ":" + std::to_string(j.size) + ":" + (j.digest.empty() ? "failed" : j.digest.substr(0, 4)) + " ";
  return text;
}

TEST(FinishedJobs, ALineReadsBackAsWritten) {
  const std::vector<FinishedJob> read = read_finished_jobs(finished_line(job("a b.o", kKeyA, 123456789012ull)));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "a b.o");
  EXPECT_EQ(read[0].key, kKeyA);
  EXPECT_EQ(read[0].size, 123456789012ull);
  EXPECT_EQ(read[0].digest, kDigest);
}

TEST(FinishedJobs, TheLastLineOfANameDecides) {
  const struct {
    const char* name;
    std::string text;
    const char* expected;
  } cases[] = {
      {"compiled again", finished_line(job("x.o", kKeyA, 1)) + finished_line(job("y.o", kKeyA, 2)) +
                             finished_line(job("x.o", kKeyB, 3)),
       "x.o:b:3:a999 y.o:a:2:a999 "},
      {"failed after it finished", finished_line(job("x.o", kKeyA, 1)) + failed_line("x.o"), "x.o::0:failed "},
      {"finished after it failed", failed_line("x.o") + finished_line(job("x.o", kKeyA, 1)), "x.o:a:1:a999 "},
  };
  for (const auto& c : cases) EXPECT_EQ(described(read_finished_jobs(c.text)), c.expected) << c.name;
}

TEST(FinishedJobs, ALineThatIsNotWholeCountsForNothing) {
  const std::string good = finished_line(job("good.o", kKeyA, 7));
  const std::string line = finished_line(job("x.o", kKeyB, 9));
  std::string altered = line;
  altered[30] = altered[30] == 'b' ? 'c' : 'b';
  const std::string zeros(line.size() - 1, '\0');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"cut off before its line feed", good + line.substr(0, line.size() - 1)},
      {"cut in half", good + line.substr(0, line.size() / 2)},
      {"one letter changed", good + altered},
      {"zeros where its bytes were", good + zeros + "\n"},
      {"another form", good + "deadbeef ok " + kKeyB + " 9\n"},
      {"an empty name", good + failed_line("")},
  };
  for (const auto& c : cases) EXPECT_EQ(described(read_finished_jobs(c.text)), "good.o:a:7:a999 ") << c.name;
}

// An install folder's toolchain and include folders, one file in each.
Workspace inputs_folder(const std::string& name) {
  const std::string base = make_work_folder(name);
  const Workspace ws = make_workspace(base);
  write_bytes(ws.toolchain_dir + "\\gcc\\bin\\g++.exe", "g++");
  for (const std::string& folder : include_folders(ws)) write_bytes(folder + "\\a.h", "int a;\n");
  write_bytes(ws.recomp_dir + "\\third_party\\stb\\deep\\b.h", "int b;\n");
  return ws;
}

TEST(CompileInputsDigest, FollowsTheContentOfEveryIncludedFileAndNotItsTime) {
  const Workspace ws = inputs_folder("inputs by content \xC3\xBC");
  const std::string before = compile_inputs_digest(ws);
  ASSERT_EQ(before.size(), 40u);
  EXPECT_EQ(compile_inputs_digest(ws), before);

  // The same size and write time, another byte: only the content tells.
  const std::string header = ws.recomp_dir + "\\third_party\\stb\\deep\\b.h";
  const unsigned long long time = write_time_of(header);
  ASSERT_NE(time, 0u);
  write_bytes(header, "int c;\n");
  ASSERT_TRUE(set_write_time(header, time));
  const std::string changed = compile_inputs_digest(ws);
  EXPECT_EQ(changed.size(), 40u);
  EXPECT_NE(changed, before);

  // An empty file is read as one: it is part of what a compile reads, not a failure.
  write_bytes(ws.gen_dir + "\\empty.h", "");
  const std::string with_empty = compile_inputs_digest(ws);
  EXPECT_EQ(with_empty.size(), 40u);
  EXPECT_NE(with_empty, changed);
  // A folder that is not there holds nothing to read.
  remove_tree(ws.recomp_dir + "\\sdl2");
  EXPECT_EQ(compile_inputs_digest(ws).size(), 40u);
}

// Whatever of it cannot be read makes the digest empty: nothing can be proven then.
TEST(CompileInputsDigest, IsEmptyWhenAFileCannotBeReadOrAFolderListed) {
  const Workspace ws = inputs_folder("inputs not read \xC3\xBC");
  ASSERT_EQ(compile_inputs_digest(ws).size(), 40u);
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"a header held without sharing", ws.recomp_dir + "\\third_party\\stb\\deep\\b.h"},
      {"a generated source held without sharing", ws.gen_dir + "\\a.h"},
      {"a folder of headers held without sharing", ws.recomp_dir + "\\third_party\\stb\\deep"},
      {"an include folder held without sharing", ws.recomp_dir + "\\runtime"},
      {"a folder of the compilers held without sharing", ws.toolchain_dir + "\\gcc\\bin"},
  };
  for (const auto& c : cases) {
    HANDLE held = CreateFileA(c.path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << c.name;
    EXPECT_EQ(compile_inputs_digest(ws), "") << c.name;
    CloseHandle(held);
  }
  EXPECT_EQ(compile_inputs_digest(ws).size(), 40u);
}

TEST(KeptJobs, NothingIsKeptWithoutAWholeInputsDigest) {
  const Workspace ws = inputs_folder("kept without digest \xC3\xBC");
  write_bytes(ws.gen_dir + "\\bindings.cpp", "int bindings;\n");
  write_bytes(ws.gen_dir + "\\import_stubs.cpp", "int stubs;\n");
  const CompileCommands commands = make_compile_commands(ws);
  JobList list = gather_jobs(ws);
  order_jobs(list);
  ASSERT_FALSE(list.jobs.empty());
  // Every object on record under the key that the given inputs make.
  const auto record_under = [&](const std::string& inputs) {
    std::string record;
    for (const CompileJob& job : list.jobs) {
      const std::string object = job_object(list, job);
      write_bytes(object, "object");
      FinishedJob finished;
      finished.name = object_file_name(job_file_name(list, job));
      finished.key = job_key(compile_command(commands, list, job), inputs);
      finished.size = 6;
      EXPECT_TRUE(sha1_of_file(object, finished.digest));
      record += finished_line(finished);
    }
    return record;
  };
  const std::string inputs = compile_inputs_digest(ws);
  EXPECT_EQ(kept_jobs(list, commands, inputs, record_under(inputs)), std::vector<bool>(list.jobs.size(), true));
  // Even lines whose keys were made of an empty digest, as no run may write them.
  EXPECT_EQ(kept_jobs(list, commands, "", record_under("")), std::vector<bool>(list.jobs.size(), false));
}

}  // namespace
