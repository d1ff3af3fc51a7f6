#pragma once
// How long step 4 has left, from what the finished compiles took against the
// sizes of the sources still to compile, and what the counter line makes of it.
// Pure: the caller measures, these only reckon.
#include <cstddef>
#include <cstdint>
#include <vector>

// Sums over the finished jobs of this start: enough to fit a job's seconds as
// a fixed part and a part per byte of its source.
struct FinishedTimes {
  double jobs = 0;
  double bytes = 0;
  double seconds = 0;
  double bytes_squared = 0;
  double bytes_seconds = 0;
};
void add_finished(FinishedTimes& times, std::uint64_t bytes, double seconds);

// A compile still running: its source's size and how long it has run.
struct RunningJob {
  std::uint64_t bytes = 0;
  double seconds_run = 0;
};

struct CompileProgress {
  FinishedTimes finished;
  std::vector<RunningJob> running;
  std::size_t pending_jobs = 0;   // not started yet
  std::uint64_t pending_bytes = 0;
  std::uint64_t total_bytes = 0;  // of every job this start compiles
  double elapsed = 0;             // seconds since its first compiler started
  // Of those, the seconds the launcher spent on its own work (starting the
  // compilers, taking in what they wrote) rather than waiting for one to end:
  // one job after the other, this bounds how fast the many small ones can go.
  double busy = 0;
};

// Not before this share of the bytes has been compiled, nor this many seconds:
// the first jobs are the largest, and what they took says little of the rest.
inline constexpr double kTrustedShare = 0.05;
inline constexpr double kTrustedSeconds = 10;

// The seconds left, or a negative value while the estimate cannot be trusted yet.
double seconds_left(const CompileProgress& progress);

// What the counter line shows of the time left.
struct TimeLeftShown {
  int minutes = -1;        // -1: nothing yet; 0: less than a minute
  double changed_at = 0;   // elapsed seconds when minutes last changed
  int last_change = 0;     // +1 when it last went up, -1 down, 0 not yet
};
// Minutes as people round them: under 50 s "less than a minute", up to ten
// minutes to the nearest minute, beyond that to the nearest five.
int rounded_minutes(double seconds);
// The next state shown, given the estimate at now (elapsed seconds). It counts
// down as the estimate rounds, goes up only once the estimate is well past
// its range, and does not turn back within kSteadySeconds of a change, so it
// never goes to and fro from one second to the next.
inline constexpr double kSteadySeconds = 10;
TimeLeftShown next_shown(const TimeLeftShown& shown, double seconds, double now);
