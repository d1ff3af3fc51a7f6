// The fast path: launcher start to game start on a built install, against a
// bare starter that only creates the same game process.
#include <windows.h>

#include "bench/bench_rows.h"
#include "bench/bench_runs.h"
#include "platform/files.h"
#include "tests/bench/bench.h"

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
  CopyFileA((bench_bin_dir() + "\\bare_starter.exe").c_str(), (base + "\\bare_starter.exe").c_str(), FALSE);
  const std::string launcher = "\"" + base + "\\VornRuckwall.exe\" -x";
  const std::string starter = "\"" + base + "\\bare_starter.exe\" -x";
  seconds_until_game(launcher, base);
  seconds_until_game(starter, base);
  const int rounds = 21;
  std::vector<double> through_launcher, through_starter;
  for (int i = 0; i < rounds; ++i) {
    through_launcher.push_back(seconds_until_game(launcher, base) * 1000);
    through_starter.push_back(seconds_until_game(starter, base) * 1000);
  }
  return {{"fast path: launcher start to game start, median of 21", median(through_launcher),
           median(through_starter), "bare starter (GUI program that only creates the game process)", "ms", 1.10}};
}
