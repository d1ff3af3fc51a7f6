// What step 4's counter costs the launcher per update, in a process of its
// own with a console of its own, as the launcher opens it: the counter line as
// it was (printf and flush), the line with the time left and the taskbar
// button (show_compile_counter, the real taskbar list), and the reckoning of
// the time left alone (seconds_left and next_shown), each
// for 3008 updates, the large sample's jobs. The best of 5 rounds, of the
// process's CPU time, and for the reckoning, which touches nothing but memory
// and is below that clock's tick, of the wall clock. Writes "BEFORE_MS
// COUNTER_MS WITHOUT_TASKBAR_MS ESTIMATE_MS", each per update (the third: the
// counter where the console has no window), and the minutes that the
// reckoning showed last, to the file given.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "launcher/console.h"
#include "pipeline/compile_counter.h"
#include "pipeline/time_left.h"
#include "reporting/messages.h"

static const std::size_t kUpdates = 3008;
static const std::size_t kRunning = 15;  // compilers started before the first ends

static double cpu_seconds() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  const auto seconds = [](const FILETIME& t) {
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

static double wall_seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / frequency.QuadPart;
}

// The counter line as it was.
static void line_before() {
  for (std::size_t done = 0; done < kUpdates; ++done) {
    printf(kCompileCounter, done, kUpdates);
    fflush(stdout);
  }
}

// The counter with the time left and the taskbar button, as step 4 drives it.
static void line_now() {
  CompileCounter line = start_compile_counter(0, kUpdates, kUpdates, kUpdates * 10000);
  for (std::size_t started = 0; started < kRunning; ++started) counter_job_started(line);
  show_compile_counter(line);
  for (std::size_t ended = 0; ended < kUpdates; ++ended) {
    counter_job_ended(line, 10000, true);
    counter_job_started(line);
    show_compile_counter(line);
  }
  end_compile_counter(line);
}

// The reckoning alone, from a minute in, where it is trusted; the minutes it shows last.
static int minutes_shown = -1;
static void reckoning() {
  CompileProgress progress;
  progress.total_bytes = kUpdates * 10000;
  progress.jobs_left = kUpdates;
  progress.bytes_left = progress.total_bytes;
  TimeLeftShown shown;
  for (std::size_t ended = 0; ended < kUpdates; ++ended) {
    progress.elapsed = 60 + ended * 0.03;
    add_finished(progress.finished, 10000, progress.elapsed);
    --progress.jobs_left;
    progress.bytes_left -= 10000;
    shown = next_shown(shown, seconds_left(progress), progress.elapsed);
  }
  minutes_shown = shown.minutes;
}

// ms per update of 10 runs: one run is a few ticks of the CPU clock.
static double ms_per_update(void (*updates)(), double (*clock)()) {
  const int runs = 10;
  const double begin = clock();
  for (int run = 0; run < runs; ++run) updates();
  return (clock() - begin) / (kUpdates * runs) * 1000;
}

// The same line with a taskbar that is not there: no console window, so neither
// the taskbar list nor the sequence.
static HWND no_window() { return nullptr; }
static HANDLE no_output() { return INVALID_HANDLE_VALUE; }
static void line_without_taskbar() {
  ProgressCalls calls = windows_progress_calls();
  calls.console_window = no_window;
  calls.open_console_output = no_output;
  use_progress_calls(calls);
  line_now();
  use_progress_calls(windows_progress_calls());
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_tail, int) {
  open_console();
  // In turns, so that a change in the machine's load falls on each; the best of 5.
  double before = 1e9, now = 1e9, without_taskbar = 1e9, estimate = 1e9;
  for (int round = 0; round < 5; ++round) {
    before = std::min(before, ms_per_update(line_before, cpu_seconds));
    now = std::min(now, ms_per_update(line_now, cpu_seconds));
    without_taskbar = std::min(without_taskbar, ms_per_update(line_without_taskbar, cpu_seconds));
    estimate = std::min(estimate, ms_per_update(reckoning, wall_seconds));
  }
  FILE* result = fopen(command_tail, "w");
  if (!result) return 1;
  fprintf(result, "%.6f %.6f %.6f %.6f %d\n", before, now, without_taskbar, estimate, minutes_shown);
  fclose(result);
  close_console();
  return 0;
}
