#pragma once
// How long step 4 has left, from when the finished compiles ended against the
// jobs and bytes still to compile, and what the counter line makes of it.
// Pure: the caller measures, these only reckon.
#include <cstddef>
#include <cstdint>

// Sums over the moments at which a job of this start ended: then k jobs of B
// bytes in all had ended, t seconds after its first compiler started. Enough
// to fit t = per_job * k + per_byte * B by least squares.
struct FinishedTimes {
  double jobs = 0;  // k at the last end
  double bytes = 0;  // B at the last end, in MB
  double kk = 0, kb = 0, bb = 0, kt = 0, bt = 0;
};
// One more job, of bytes, ended at elapsed seconds.
void add_finished(FinishedTimes& times, std::uint64_t bytes, double elapsed);

struct CompileProgress {
  FinishedTimes finished;
  std::size_t jobs_left = 0;      // not ended yet, running or not started
  std::uint64_t bytes_left = 0;
  std::uint64_t total_bytes = 0;  // of every job this start compiles
  double elapsed = 0;             // seconds since its first compiler started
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
