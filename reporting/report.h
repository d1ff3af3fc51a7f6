#pragma once
#include <cstdio>
#include <string>

// The build log, build\build_log.txt; null outside a build run.
extern FILE* BuildLog;

// The longest text one report call writes; longer texts are cut.
inline constexpr std::size_t kReportLimit = 2047;

// printf-style: the text goes to the console and to BuildLog, both flushed.
void report(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// printf-style, into a string of any length: a text that is shown later.
std::string formatted(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// The one fatal exit of a build run, printf-style: reports the error, shows the
// box that names the build log (the message alone when no log is open) and ends the process with exit code 1.
[[noreturn]] void fail_with_details(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// A file of the run's own that something still held when the run was done with
// it: the fatal exit deletes it if it is still there, once the player has closed
// the box, by which time what held it has mostly let go.
void delete_at_fatal_exit(const std::string& path);

// Full path of the build log, as the failure box names it.
std::string build_log_path();

// The failure box text: the message, an empty line, "Details: " and the log path.
std::string failure_box_text(const std::string& message);
