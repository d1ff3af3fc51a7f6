// The fast path: launcher start to game start on a built install, against a
// bare starter that only creates the same game process.
#include <windows.h>

#include "bench/bench_rows.h"
#include "launcher/setup_lock.h"
#include "bench/bench_runs.h"
#include "platform/files.h"
#include "tests/harness/harness.h"

// From the program's start until the stand-in game has recorded its own start.
static double seconds_until_game(const std::string& command, const std::string& base) {
  const std::string record = base + "\\game-started.txt";
  DeleteFileA(record.c_str());
  const double begin = counter_seconds();
  PROCESS_INFORMATION info;
  if (!start_detached(command, base, info)) return -1;
  while (!path_exists(record)) Sleep(1);
  const double took = counter_seconds() - begin;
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
  // Taken in turns, so that a change in the machine's load falls on all three.
  std::vector<std::vector<double>> ms(commands.size());
  for (int round = 0; round < 21; ++round) {
    for (std::size_t i = 0; i < commands.size(); ++i) ms[i].push_back(seconds_until_game(commands[i], base) * 1000);
  }
  // The one look that the fast path adds for a setup that may be starting the game.
  std::vector<double> look_ms;
  for (int round = 0; round < 201; ++round) {
    const double begin = counter_seconds();
    setup_lock_held(base);
    look_ms.push_back((counter_seconds() - begin) * 1000);
  }
  return {{"fast path: launcher start to game start, median of 21", median(ms[0]), median(ms[1]),
           "bare starter (GUI program that only creates the game process)", "ms", 1.10},
          {"  Wine alone: the bare starter importing user32 for a box it never shows", median(ms[2]), median(ms[1]),
           "bare starter", "ms", 0},
          {"  of which the look at the setup lock (open, lock, unlock, close), median of 201", median(look_ms),
           median(ms[0]), "fast path", "ms", 0.01}};
}
