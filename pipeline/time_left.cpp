#include "pipeline/time_left.h"

#include <algorithm>
#include <cmath>

void add_finished(FinishedTimes& times, std::uint64_t bytes, double seconds) {
  const double size = static_cast<double>(bytes);
  times.jobs += 1;
  times.bytes += size;
  times.seconds += seconds;
  times.bytes_squared += size * size;
  times.bytes_seconds += size * seconds;
}

namespace {

// seconds = fixed + per_byte * bytes, fitted by least squares. A compiler's
// start and the headers it reads cost each job the same, which matters for
// the many small sources at the end; where the finished sizes are too alike
// to tell the two parts apart, the time goes by bytes alone.
struct JobModel {
  double fixed = 0;
  double per_byte = 0;
  double of(std::uint64_t bytes) const { return fixed + per_byte * static_cast<double>(bytes); }
};

JobModel fitted(const FinishedTimes& t) {
  JobModel model;
  if (t.bytes <= 0) return model;
  const double mean_bytes = t.bytes / t.jobs;
  const double mean_seconds = t.seconds / t.jobs;
  const double spread = t.bytes_squared - t.jobs * mean_bytes * mean_bytes;
  if (t.jobs >= 3 && spread > 0.01 * t.bytes_squared) {
    model.per_byte = (t.bytes_seconds - t.jobs * mean_bytes * mean_seconds) / spread;
    model.fixed = mean_seconds - model.per_byte * mean_bytes;
    if (model.fixed >= 0 && model.per_byte >= 0) return model;
    if (model.per_byte < 0) return JobModel{mean_seconds, 0};
  }
  return JobModel{0, t.seconds / t.bytes};
}

}  // namespace

double seconds_left(const CompileProgress& p) {
  if (p.total_bytes == 0 || p.elapsed < kTrustedSeconds) return -1;
  if (p.finished.bytes < kTrustedShare * static_cast<double>(p.total_bytes)) return -1;
  const JobModel model = fitted(p.finished);
  // Compiler-seconds done (a running job's so far, up to what it should take)
  // and still to do; the wall clock per compiler-second so far turns the
  // second into time, whatever the parallelism and the machine's load were.
  double done = p.finished.seconds;
  double left = static_cast<double>(p.pending_jobs) * model.fixed +
                model.per_byte * static_cast<double>(p.pending_bytes);
  double longest_running = 0;
  for (const RunningJob& job : p.running) {
    const double expected = model.of(job.bytes);
    done += std::min(job.seconds_run, expected);
    const double rest = std::max(0.0, expected - job.seconds_run);
    left += rest;
    longest_running = std::max(longest_running, rest);
  }
  if (done <= 0) return -1;
  // The launcher's own work per job, at the pace so far, for every job not yet taken in.
  const double own_work =
      p.busy / p.finished.jobs * static_cast<double>(p.pending_jobs + p.running.size());
  // The last job of all cannot be shared out among the compilers.
  return std::max({left * p.elapsed / done, own_work, longest_running});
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
