#include "pipeline/time_left.h"

#include <algorithm>
#include <cmath>

void add_finished(FinishedTimes& times, std::uint64_t bytes, double elapsed) {
  times.jobs += 1;
  times.bytes += static_cast<double>(bytes) / 1e6;
  const double k = times.jobs, b = times.bytes;
  times.kk += k * k;
  times.kb += k * b;
  times.bb += b * b;
  times.kt += k * elapsed;
  times.bt += b * elapsed;
}

double seconds_left(const CompileProgress& p) {
  if (p.total_bytes == 0 || p.elapsed < kTrustedSeconds) return -1;
  const FinishedTimes& t = p.finished;
  if (t.bytes * 1e6 < kTrustedShare * static_cast<double>(p.total_bytes)) return -1;
  // The wall clock as the jobs ended, t = per_job * k + per_byte * B: what a
  // job costs whatever its size (the compiler's start, the headers it reads,
  // the launcher's own work) and what its bytes cost, both as fast as this
  // machine, its load and the compilers at once made them go. The largest
  // jobs come first, so k and B grow apart as the step goes on; until they
  // do, the count alone, and where one part comes out below zero, the other alone.
  double per_job = 0, per_byte = 0;
  const double determinant = t.kk * t.bb - t.kb * t.kb;
  if (determinant > 1e-6 * t.kk * t.bb) {
    per_job = (t.kt * t.bb - t.bt * t.kb) / determinant;
    per_byte = (t.bt * t.kk - t.kt * t.kb) / determinant;
  }
  if (per_job < 0 || per_byte < 0 || determinant <= 1e-6 * t.kk * t.bb) {
    const bool by_bytes = per_job < 0;
    per_job = by_bytes ? 0 : t.kt / t.kk;
    per_byte = by_bytes ? t.bt / t.bb : 0;
  }
  return per_job * static_cast<double>(p.jobs_left) + per_byte * static_cast<double>(p.bytes_left) / 1e6;
}

int rounded_minutes(double seconds) {
  if (seconds < 50) return 0;
  const int minutes = std::max(1, static_cast<int>(std::lround(seconds / 60)));
  if (minutes <= 10) return minutes;
  return 5 * static_cast<int>(std::lround(seconds / 300));
}

namespace {

// The estimates that round to minutes end at high, in seconds; an estimate must
// pass it by slack before the minutes shown go up.
struct Range {
  double high;
  double slack;
};

Range range_of(int minutes) {
  if (minutes == 0) return {50, 15};
  if (minutes == 1) return {90, 15};
  if (minutes <= 10) return {60.0 * minutes + 30, 15};
  return {60.0 * minutes + 150, 45};
}

}  // namespace

TimeLeftShown next_shown(const TimeLeftShown& shown, double seconds, double now) {
  if (seconds < 0) return shown;
  if (shown.minutes < 0) return {rounded_minutes(seconds), now, 0};
  const int minutes = rounded_minutes(seconds);
  if (minutes == shown.minutes) return shown;
  const int change = minutes > shown.minutes ? 1 : -1;
  // Counting down goes as the estimate rounds; going up only once it is well
  // past the range, so that an estimate at a boundary stays on one side of it.
  if (change > 0 && seconds < range_of(shown.minutes).high + range_of(shown.minutes).slack) return shown;
  if (change == -shown.last_change && now - shown.changed_at < kSteadySeconds) return shown;
  return {minutes, now, change};
}
