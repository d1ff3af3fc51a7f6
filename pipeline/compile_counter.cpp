#include "pipeline/compile_counter.h"

#include <cstdio>
#include <string>

#include "reporting/messages.h"
#include "reporting/report.h"

CompileCounter start_compile_counter(std::size_t done, std::size_t total, std::size_t jobs_to_compile,
                                     std::uint64_t bytes_to_compile) {
  CompileCounter counter;
  counter.done = done;
  counter.total = total;
  counter.progress.pending_jobs = jobs_to_compile;
  counter.progress.pending_bytes = bytes_to_compile;
  counter.progress.total_bytes = bytes_to_compile;
  return counter;
}

// Seconds, finer than the tick count's 16 ms: a wait or a start is often shorter.
static double clock_seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void counter_job_started(CompileCounter& counter, std::size_t job, std::uint32_t bytes) {
  const double now = clock_seconds();
  if (counter.first_start < 0) counter.first_start = now;
  counter.running.push_back({job, bytes, now});
  --counter.progress.pending_jobs;
  counter.progress.pending_bytes -= bytes;
}

void counter_wait_begins(CompileCounter& counter) { counter.wait_began = clock_seconds(); }

void counter_wait_ends(CompileCounter& counter) { counter.waited += clock_seconds() - counter.wait_began; }

void counter_job_ended(CompileCounter& counter, std::size_t job, bool succeeded) {
  const double now = clock_seconds();
  for (std::size_t i = 0; i < counter.running.size(); ++i) {
    if (counter.running[i].job != job) continue;
    add_finished(counter.progress.finished, counter.running[i].bytes, now - counter.running[i].started);
    counter.running.erase(counter.running.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  ++counter.done;
  if (!succeeded) counter.failed = true;
}

// The time left as the line shows it, after the count; empty while there is none.
static std::string time_left_text(CompileCounter& counter) {
  const double now = clock_seconds();
  const double elapsed = now - counter.first_start;
  CompileProgress& progress = counter.progress;
  progress.elapsed = elapsed;
  progress.busy = elapsed - counter.waited;
  progress.running.clear();
  for (const CompileCounter::Running& job : counter.running) progress.running.push_back({job.bytes, now - job.started});
  counter.time_left = next_shown(counter.time_left, seconds_left(progress), elapsed);
  if (counter.time_left.minutes < 0) return "";
  if (counter.time_left.minutes == 0) return kTimeLeftUnderAMinute;
  return formatted(kTimeLeftMinutes, counter.time_left.minutes);
}

void show_compile_counter(CompileCounter& counter) {
  std::string line = formatted(kCompileCounter, counter.done, counter.total) + time_left_text(counter);
  // The line is rewritten in place: blanks cover what a longer one left.
  if (line.size() < counter.line_length) line.append(counter.line_length - line.size(), ' ');
  counter.line_length = line.size();
  fputs(line.c_str(), stdout);
  fflush(stdout);
  // Only a start that compiles anything asks for the taskbar.
  if (!counter.shown) counter.taskbar = start_taskbar_progress();
  counter.shown = true;
  if (counter.failed) {
    show_progress_failed(counter.taskbar, counter.done, counter.total);
  } else {
    show_progress(counter.taskbar, counter.done, counter.total);
  }
}

void end_compile_counter(CompileCounter& counter) {
  putchar('\n');
  if (!counter.failed) end_taskbar_progress(counter.taskbar);
}
