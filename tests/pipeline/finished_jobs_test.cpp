// The record of finished jobs read back: the last line of a name decides, and a
// line that is not whole counts for nothing.
#include "pipeline/finished_jobs.h"

#include <gtest/gtest.h>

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

}  // namespace
