// Step 4's time left: when it is trusted, what it reckons from the finished
// jobs and the sizes left, how it is rounded, and that it holds still.
#include "pipeline/time_left.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// A job that ended: its bytes, and when, in seconds since the first compiler started.
struct Ended {
  std::uint64_t bytes;
  double at;
};

CompileProgress progress_of(const std::vector<Ended>& ended, std::size_t jobs_left, std::uint64_t bytes_left,
                            double elapsed) {
  CompileProgress progress;
  for (const Ended& job : ended) {
    add_finished(progress.finished, job.bytes, job.at);
    progress.total_bytes += job.bytes;
  }
  progress.jobs_left = jobs_left;
  progress.bytes_left = bytes_left;
  progress.total_bytes += bytes_left;
  progress.elapsed = elapsed;
  return progress;
}

// Ten jobs of 1 MB down to 0.1 MB, largest first, each ending when the wall
// clock reads per_job s for each job and per_mb s for each MB ended so far.
std::vector<Ended> ten_ended(double per_job, double per_mb) {
  std::vector<Ended> jobs;
  double mb = 0;
  for (int k = 1; k <= 10; ++k) {
    const std::uint64_t bytes = 100000 * static_cast<std::uint64_t>(11 - k);
    mb += bytes / 1e6;
    jobs.push_back({bytes, per_job * k + per_mb * mb});
  }
  return jobs;
}

TEST(SecondsLeft, NoneBeforeAFewPercentOfTheBytesAndSomeSeconds) {
  const struct {
    const char* what;
    std::vector<Ended> ended;
    std::uint64_t bytes_left;
    double elapsed;
    bool trusted;
  } cases[] = {
      {"nothing ended yet", {}, 1000000, 60, false},
      {"half the bytes, too early", ten_ended(0.1, 1), 5500000, kTrustedSeconds - 0.1, false},
      {"late, but under 5 % of the bytes", {{1000, 20}}, 50000, 60, false},
      {"over 5 % of the bytes, just the seconds", {{6000, 9}}, 94000, kTrustedSeconds, true},
      {"half the bytes, late enough", ten_ended(0.1, 1), 5500000, 12, true},
  };
  for (const auto& c : cases) {
    const double left = seconds_left(progress_of(c.ended, 100, c.bytes_left, c.elapsed));
    EXPECT_EQ(left >= 0, c.trusted) << c.what << ": " << left;
  }
}

TEST(SecondsLeft, WhatTheEndedJobsTookAgainstTheJobsAndBytesLeft) {
  const struct {
    const char* what;
    std::vector<Ended> ended;
    std::size_t jobs_left;
    std::uint64_t bytes_left;
    double expected;
  } cases[] = {
      // 0.5 s a job and 2 s a MB: 100 small jobs of 5 MB in all left.
      {"each job's own part and its bytes'", ten_ended(0.5, 2), 100, 5000000, 100 * 0.5 + 5 * 2},
      {"a machine twice as busy, twice the time", ten_ended(1, 4), 100, 5000000, 2 * (100 * 0.5 + 5 * 2)},
      {"jobs' bytes cost nothing: the count alone", ten_ended(1.5, 0), 40, 100000000, 40 * 1.5},
      {"bytes alone: the count costs nothing", ten_ended(0, 3), 1000, 2000000, 2 * 3},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(seconds_left(progress_of(c.ended, c.jobs_left, c.bytes_left, 30)), c.expected, 1e-6) << c.what;
  }
}

TEST(SecondsLeft, SizesTooAlikeToTellThePartsApartGoByTheCount) {
  std::vector<Ended> ended;
  for (int k = 1; k <= 10; ++k) ended.push_back({500000, 3.0 * k});
  EXPECT_NEAR(seconds_left(progress_of(ended, 20, 10000000, 30)), 20 * 3.0, 1e-6);
}

TEST(SecondsLeft, AJobsPartBelowZeroLeavesTheBytesAlone) {
  // Ending faster with each job than the bytes alone would say: no time is
  // given back for jobs, so the count left changes nothing.
  const std::vector<Ended> ended = ten_ended(-0.2, 3);
  const double few = seconds_left(progress_of(ended, 1, 5000000, 30));
  EXPECT_GT(few, 0);
  EXPECT_NEAR(seconds_left(progress_of(ended, 1000, 5000000, 30)), few, 1e-9);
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
