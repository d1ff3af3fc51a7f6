// Step 4's time left: when it is trusted, what it reckons from the finished
// jobs and the sizes left, how it is rounded, and that it holds still.
#include "pipeline/time_left.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct Job {
  std::uint64_t bytes;
  double seconds;
};

CompileProgress progress_of(const std::vector<Job>& finished, const std::vector<RunningJob>& running,
                            const std::vector<std::uint64_t>& pending, double elapsed, double busy = 0) {
  CompileProgress progress;
  for (const Job& job : finished) {
    add_finished(progress.finished, job.bytes, job.seconds);
    progress.total_bytes += job.bytes;
  }
  for (const RunningJob& job : running) {
    progress.running.push_back(job);
    progress.total_bytes += job.bytes;
  }
  for (std::uint64_t bytes : pending) {
    ++progress.pending_jobs;
    progress.pending_bytes += bytes;
    progress.total_bytes += bytes;
  }
  progress.elapsed = elapsed;
  progress.busy = busy;
  return progress;
}

// Ten finished jobs of 100,000 down to 10,000 bytes, each taking 1 s plus 1 s
// per 10,000 bytes (65 compiler-seconds in all), on 4 compilers: 16.25 s.
std::vector<Job> ten_finished() {
  std::vector<Job> jobs;
  for (std::uint64_t bytes = 100000; bytes >= 10000; bytes -= 10000) jobs.push_back({bytes, 1 + bytes / 10000.0});
  return jobs;
}

std::vector<std::uint64_t> many(std::size_t count, std::uint64_t bytes) {
  return std::vector<std::uint64_t>(count, bytes);
}

TEST(SecondsLeft, NoneBeforeAFewPercentOfTheBytesAndSomeSeconds) {
  const struct {
    const char* what;
    std::vector<Job> finished;
    std::vector<std::uint64_t> pending;
    double elapsed;
    bool trusted;
  } cases[] = {
      {"nothing finished yet", {}, many(100, 5000), 60, false},
      {"half the bytes, too early", ten_finished(), many(100, 5000), kTrustedSeconds - 0.1, false},
      {"late, but under 5 % of the bytes", {{1000, 20}}, many(100, 500), 60, false},
      {"over 5 % of the bytes, just the seconds", {{6000, 20}}, many(94, 1000), kTrustedSeconds, true},
      {"half the bytes, late enough", ten_finished(), many(100, 5000), 16.25, true},
  };
  for (const auto& c : cases) {
    const double left = seconds_left(progress_of(c.finished, {}, c.pending, c.elapsed));
    EXPECT_EQ(left >= 0, c.trusted) << c.what << ": " << left;
  }
}

TEST(SecondsLeft, WhatTheFinishedJobsTookAgainstTheSizesLeft) {
  const struct {
    const char* what;
    std::vector<Job> finished;
    std::vector<RunningJob> running;
    std::vector<std::uint64_t> pending;
    double elapsed;
    double busy;
    double expected;
  } cases[] = {
      // The fit finds 1 s a job and 1 s per 10,000 bytes: 100 jobs of 1.5 s
      // left, at 16.25 s of wall clock per 65 compiler-seconds.
      {"small sources left, each with its fixed second", ten_finished(), {}, many(100, 5000), 16.25, 0, 37.5},
      // Every finished source of one size: the time goes by bytes alone.
      {"finished sizes too alike to fit", std::vector<Job>(10, Job{100000, 5}), {}, many(20, 50000), 12.5, 0, 12.5},
      // Half of its 11 s run: 5.5 s done, 5.5 s left.
      {"a running job counts what it has run", ten_finished(), {{100000, 5.5}}, many(100, 5000), 16.25, 0,
       (150 + 5.5) * 16.25 / (65 + 5.5)},
      // A job run past what it should take counts as done, with nothing left.
      {"a running job past its time", ten_finished(), {{10000, 30}}, many(100, 5000), 16.25, 0,
       150 * 16.25 / (65 + 2)},
      {"at the end the last job cannot be shared out", ten_finished(), {{100000, 1}}, {}, 16.25, 0, 10},
      // 0.5 s of the launcher's own work for each of the ten: the 100 left
      // take 50 s one after the other, longer than the compilers need.
      {"the launcher's own work one job after the other", ten_finished(), {}, many(100, 5000), 16.25, 5, 50},
      {"the launcher's own work, less than the compilers need", ten_finished(), {}, many(100, 5000), 16.25, 1, 37.5},
      // Twice the wall clock for the same work: a busier machine, twice the time.
      {"the wall clock per compiler-second so far", ten_finished(), {}, many(100, 5000), 32.5, 0, 75},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(seconds_left(progress_of(c.finished, c.running, c.pending, c.elapsed, c.busy)), c.expected, 1e-6)
        << c.what;
  }
}

TEST(RoundedMinutes, AsPeopleRoundThem) {
  const std::pair<double, int> cases[] = {{0, 0},     {49.9, 0},  {50, 1},    {89, 1},    {90, 2},
                                          {149, 2},   {151, 3},   {269, 4},   {271, 5},   {599, 10},
                                          {749, 10},  {751, 15},  {899, 15},  {2000, 35}, {3600, 60}};
  for (const auto& [seconds, minutes] : cases) EXPECT_EQ(rounded_minutes(seconds), minutes) << seconds;
}

// Estimates one after the other, (elapsed seconds, estimate), and the minutes shown after each.
struct Step {
  double now;
  double seconds;
  int minutes;
};

void expect_shown(const std::vector<Step>& steps) {
  TimeLeftShown shown;
  for (const Step& step : steps) {
    shown = next_shown(shown, step.seconds, step.now);
    EXPECT_EQ(shown.minutes, step.minutes) << "at " << step.now << " s, estimate " << step.seconds << " s";
  }
}

TEST(NextShown, NothingUntilTrustedThenAsRounded) {
  expect_shown({{1, -1, -1}, {9, -1, -1}, {11, 95, 2}, {12, -1, 2}});
}

TEST(NextShown, CountingDownGoesAsTheEstimateRounds) {
  expect_shown({{11, 95, 2}, {12, 91, 2}, {13, 89, 1}, {14, 51, 1}, {15, 49, 0}});
}

TEST(NextShown, AnEstimateAroundABoundaryDoesNotGoToAndFro) {
  expect_shown({{11, 95, 2}, {12, 88, 1}, {13, 92, 1}, {14, 100, 1}, {15, 86, 1}, {16, 104, 1}, {17, 89, 1}});
}

TEST(NextShown, AChangeIsNotUndoneWithinSteadySeconds) {
  expect_shown({{11, 95, 2},
                {15, 70, 1},  // well below 2's range
                {16, 96, 1},  // near 1's range still
                {17, 110, 1},  // it would round to 2, but 1 was shown only 2 s ago
                {24.9, 110, 1},
                {25, 110, 2}});
}

TEST(NextShown, AFallingEstimateCountsDownMinuteByMinute) {
  expect_shown({{10, 300, 5}, {70, 240, 4}, {130, 180, 3}, {190, 120, 2}, {250, 60, 1}, {280, 30, 0}});
}

TEST(NextShown, LongTimesMoveInStepsOfFive) {
  expect_shown({{10, 1800, 30}, {20, 1700, 30}, {30, 1660, 30}, {40, 1600, 25}, {50, 1420, 25}, {60, 1300, 20}});
}

}  // namespace
