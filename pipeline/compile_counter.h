#pragma once
// Step 4's counter: on the console one line, rewritten as jobs end, with how
// many are done and, once it can be trusted, about how long is left; on the
// console's taskbar button the share done. Neither reaches the build log.
#include <cstddef>
#include <cstdint>

#include "pipeline/time_left.h"
#include "platform/taskbar_progress.h"

struct CompileCounter {
  std::size_t done = 0;
  std::size_t total = 0;
  CompileProgress progress;  // of the jobs this start compiles
  double first_start = -1;   // seconds on the counter's clock
  TimeLeftShown time_left;
  std::size_t line_length = 0;  // of the longest line shown, which a shorter one must cover
  bool shown = false;
  bool failed = false;
  TaskbarProgress taskbar;
};

// done of total are done already (kept); the others, of bytes_to_compile in all, are to compile.
CompileCounter start_compile_counter(std::size_t done, std::size_t total, std::size_t jobs_to_compile,
                                     std::uint64_t bytes_to_compile);
// The clock starts with the first compiler.
void counter_job_started(CompileCounter& counter);
void counter_job_ended(CompileCounter& counter, std::uint32_t bytes, bool succeeded);
// Rewrites the console line and sets the taskbar button.
void show_compile_counter(CompileCounter& counter);
// Ends the console line; the taskbar button's progress goes, unless a job
// failed: then it shows the error until the console goes.
void end_compile_counter(CompileCounter& counter);
