#pragma once
// Starting the programs the bench times, and the clock it times them with.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Performance-counter seconds: the clock the stand-in tools record, the same in every process.
double counter_seconds();
double ticks_to_seconds(long long ticks);

double median(std::vector<double> values);

// Starts a program as Explorer would (no console, standard handles on NUL) in
// the folder cwd; false when it cannot start. The caller closes both handles.
bool start_detached(const std::string& command, const std::string& cwd, PROCESS_INFORMATION& info);
// Starts it and waits for its end; its exit code, or -1 when it did not start.
int run_detached(const std::string& command, const std::string& cwd);

// A program's own CPU time, read from the Linux process behind it (Wine's
// GetProcessTimes shows none for another process); -1 when none was found
// whose command line holds image.
double linux_cpu_seconds(const std::string& image);

// What a program gave that ran until one of its tools marked its start.
struct MarkedRun {
  bool ok = false;          // marked before the program ended, and at_mark said yes
  double cpu_seconds = -1;  // the program's CPU time at the mark
  double peak_mib = -1;     // its peak working set at the mark, as a parent reads it
};

// Starts command in the folder cwd (an install folder) and waits until the
// file cwd + mark exists or the program ends (a build that fails waits on its
// box; its log then holds the error line). At the mark it reads the program's
// CPU time (image: its executable's path) and peak working set, calls at_mark
// while the tool that marked still runs, and then ends the program.
MarkedRun run_until_marked(const std::string& command, const std::string& cwd, const std::string& image,
                           const std::string& mark, const std::function<bool()>& at_mark);
