#pragma once
// Ending a launcher as a power loss does: it and every process it started, at once.
#include <string>
#include <vector>

#include "tests/harness/harness.h"

// Terminates the launcher and all its descendants (Toolhelp's parent links)
// in one pass, then waits until they are gone. Wine's desktop process, which a
// console host starts and which every later window needs, is left alone.
void end_launcher_and_descendants(const LauncherStart& start);

// The command lines of the processes, the host's own among them, that name a
// path inside base (its Windows form or its host form), still running after
// waiting up to wait_ms for all of them to end. Read from the host's /proc,
// which Wine shows on drive Z: as it shows the rest of the host's files.
std::vector<std::string> processes_working_in(const std::string& base, unsigned wait_ms);

// The processes that Windows (here the Wine server) knows and whose program
// lies below base, still running after waiting up to wait_ms for all of them
// to end: "PID PATH" each.
std::vector<std::string> processes_running_below(const std::string& base, unsigned wait_ms);

// processes_working_in without Wine's processes (the loader that runs a Windows
// program): the host programs, such as a host compiler that a tool started.
std::vector<std::string> host_programs_working_in(const std::string& base, unsigned wait_ms);

// Ends the Wine processes that Windows no longer sees and that name a path
// inside base or work in base: a tool, or the console host made for it, still
// being created when the launcher was ended stays behind under Wine as a host
// process of Wine's loader that never runs, and holds the files it inherited,
// the tool's log among them (docs/wine.md). A power loss ends it as it ends
// everything; so does this, with the host's kill, before a test starts the
// launcher again in base. Only once the launcher's watcher has finished: the
// console host of the launcher's own console, which the watcher keeps, works
// in base too.
void end_wine_leftovers_in(const std::string& base);

// The names in base's build folder after the build that followed a cut-off
// start, build\obj left out when all that it still holds are logs of the
// cut-off start that this build found in use ("log file in use: ...") and that
// something still holds. Wine's server keeps the inherited handles of a tool
// whose creation the launcher's end cut off, with no process that Windows or
// the host shows, for as long as the server runs (docs/wine.md).
std::vector<std::string> build_left_after_a_cut(const std::string& base);
