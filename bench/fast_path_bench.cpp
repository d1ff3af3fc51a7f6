// The fast path: launcher start to game start on a built install, against a
// bare starter that only creates the same game process.
#include <windows.h>

#include <algorithm>

#include "bench/bench_rows.h"
#include "launcher/setup_lock.h"
#include "bench/bench_runs.h"
#include "platform/files.h"
#include "tests/harness/harness.h"

// From the program's start until the stand-in game has recorded its own start;
// -1 when the program ended with a failure first or no game came within 30 s.
// Under Wine a process start fails now and then, and a bare starter does not
// try again as the launcher does.
static double seconds_until_game(const std::string& command, const std::string& base) {
  const std::string record = base + "\\game-started.txt";
  DeleteFileA(record.c_str());
  const double begin = counter_seconds();
  PROCESS_INFORMATION info;
  if (!start_detached(command, base, info)) return -1;
  double took = -1;
  while (counter_seconds() - begin < 30) {
    if (path_exists(record)) {
      took = counter_seconds() - begin;
      break;
    }
    DWORD code = 0;
    if (WaitForSingleObject(info.hProcess, 1) == WAIT_OBJECT_0 && GetExitCodeProcess(info.hProcess, &code) &&
        code != 0) {
      break;
    }
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return took;
}

std::vector<BenchRow> fast_path_rows() {
  const std::string base = make_install_folder("bench fast path");
  place_built_game(base);
  // As a first launch leaves the install: the setup's lock file, which the fast path looks at.
  write_bytes(base + "\\build\\setup.lock", "");
  std::vector<std::string> commands;
  for (const char* program : {"VornRuckwall.exe", "bare_starter.exe", "bare_starter_box.exe"}) {
    CopyFileA((harness_bin_dir() + "\\" + program).c_str(), (base + "\\" + program).c_str(), FALSE);
    commands.push_back("\"" + base + "\\" + program + "\" -x");
    seconds_until_game(commands.back(), base);
  }
  // Taken in turns, so that a change in the machine's load falls on all three;
  // a round in which one start failed times nothing and is taken again.
  std::vector<std::vector<double>> ms(commands.size());
  int failed_rounds = 0;
  while (ms[0].size() < 21 && failed_rounds < 21) {
    std::vector<double> round;
    for (const std::string& command : commands) round.push_back(seconds_until_game(command, base) * 1000);
    if (std::count_if(round.begin(), round.end(), [](double t) { return t < 0; }) > 0) {
      ++failed_rounds;
      continue;
    }
    for (std::size_t i = 0; i < commands.size(); ++i) ms[i].push_back(round[i]);
  }
  const std::string rounds = std::to_string(ms[0].size()) +
                             (failed_rounds ? " (" + std::to_string(failed_rounds) + " rounds with a failed start taken again)" : "");
  // The one look that the fast path adds for a setup that may be starting the game.
  std::vector<double> look_ms;
  for (int round = 0; round < 201; ++round) {
    const double begin = counter_seconds();
    setup_lock_held(base);
    look_ms.push_back((counter_seconds() - begin) * 1000);
  }
  return {{"fast path: launcher start to game start, median of " + rounds, median(ms[0]), median(ms[1]),
           "bare starter (GUI program that only creates the game process)", "ms", 1.10},
          {"  Wine alone: the bare starter importing user32 for a box it never shows", median(ms[2]), median(ms[1]),
           "bare starter", "ms", 0},
          {"  of which the look at the setup lock (open, lock, unlock, close), median of 201", median(look_ms),
           median(ms[0]), "fast path", "ms", 0.01}};
}
