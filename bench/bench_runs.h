#pragma once
// Starting the programs the bench times, and the clock it times them with.
#include <windows.h>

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
