#pragma once
// Ending a launcher as a power loss does: it and every process it started, at once.
#include "tests/bench/bench.h"

// Terminates the launcher and all its descendants (Toolhelp's parent links)
// in one pass, then waits until they are gone. Wine's desktop process, which a
// console host starts and which every later window needs, is left alone.
void end_launcher_and_descendants(const LauncherStart& start);
