#include "pipeline/compile_counter.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "reporting/messages.h"
#include "reporting/report.h"

// Seconds, finer than the tick count's 16 ms.
static double clock_seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

CompileCounter start_compile_counter(std::size_t done, std::size_t total, std::size_t jobs_to_compile,
                                     std::uint64_t bytes_to_compile) {
  CompileCounter counter;
  counter.done = done;
  counter.total = total;
  counter.progress.jobs_left = jobs_to_compile;
  counter.progress.bytes_left = bytes_to_compile;
  counter.progress.total_bytes = bytes_to_compile;
  return counter;
}

void counter_job_started(CompileCounter& counter) {
  if (counter.first_start < 0) counter.first_start = clock_seconds();
}

void counter_job_ended(CompileCounter& counter, std::uint32_t bytes, bool succeeded) {
  add_finished(counter.progress.finished, bytes, clock_seconds() - counter.first_start);
  --counter.progress.jobs_left;
  counter.progress.bytes_left -= bytes;
  ++counter.done;
  if (!succeeded) counter.failed = true;
}

// The time left as the line shows it, after the count; empty while there is none.
static std::string time_left_text(CompileCounter& counter) {
  counter.progress.elapsed = clock_seconds() - counter.first_start;
  counter.time_left = next_shown(counter.time_left, seconds_left(counter.progress), counter.progress.elapsed);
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
