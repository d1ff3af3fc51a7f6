// Speed and memory of the launcher's hot spots, each as a ratio against a
// reference measured in the same run on the same machine:
//   fast path      launcher start to game start, against starting the game directly
//   compile step   time the compilers' work adds to a build, against the ideal
//                  ceil(jobs / N) rounds of one compiler's time
//   extraction     extract_app, against decompressing the same archive to memory
//   SHA-1          sha1_file_hex, against reading the file; and its peak memory
#include <windows.h>
#include <psapi.h>

#include <miniz.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/install_folder.h"
#include "pipeline/game_data.h"
#include "pipeline/parallel_compile.h"
#include "platform/files.h"
#include "platform/sha1.h"
#include "tests/bench/bench.h"
#include "tests/bench/bench_text.h"
#include "tests/bench/ipa_writer.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

static void print_row(const char* what, double measured, double reference, const char* unit) {
  printf("%-14s %10.3f %s  reference %10.3f %s  ratio %6.2f\n", what, measured, unit, reference, unit,
         measured / reference);
}

// Starts a program without waiting and times it until the stand-in game has recorded its start.
static double time_until_game(const std::string& command, const std::string& base) {
  DeleteFileA((base + "\\game-started.txt").c_str());
  std::vector<char> buffer(command.begin(), command.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      base.c_str(), &startup, &info)) {
    return -1;
  }
  while (!path_exists(base + "\\game-started.txt")) Sleep(1);
  const double took = seconds_since(start);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return took;
}

static void bench_fast_path() {
  const std::string base = make_install_folder("bench fast path");
  place_built_game(base);
  const int rounds = 20;
  double launcher = 0, direct = 0;
  for (int i = 0; i < rounds; ++i) {
    launcher += time_until_game("\"" + base + "\\VornRuckwall.exe\" -x", base);
    direct += time_until_game("\"" + base + "\\vorn.exe\" -x", base);
  }
  print_row("fast path", launcher / rounds * 1000, direct / rounds * 1000, "ms");
}

// How busy the launcher keeps its N compilers: the compilers' summed run time
// over the step's span, against N. Each stand-in compiler sleeps, as a real one
// would work, so the figure shows the scheduler and the process starts.
static void bench_compile_step() {
  const std::string base = make_install_folder("bench compile");
  place_game_binary(base);
  const int n = compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  std::string emit = "python.exe\temit.py";
  for (int i = 0; i < 8 * n; ++i) emit += "\twrite=build\\gen\\lifted_" + std::to_string(i) + ".cpp:100";
  const int sleep_ms = 300;
  set_script(base, {emit, "*\t -c \tsleep=" + std::to_string(sleep_ms) + "\ttime\twrite-o"});
  run_launcher(base);

  long long first = -1, last = 0, busy = 0, runs = 0;
  for (const std::string& line : bench_split(read_bytes(base + "\\bench-times.txt"), '\n')) {
    const long long start = std::stoll(line), end = std::stoll(line.substr(line.find('\t') + 1));
    first = first < 0 || start < first ? start : first;
    last = end > last ? end : last;
    busy += end - start;
    ++runs;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  const double span = static_cast<double>(last - first) / frequency.QuadPart;
  printf("compile step: %lld jobs, %d at a time, each compiler %d ms, %.2f s in all\n", runs, n, sleep_ms, span);
  print_row("compilers busy", static_cast<double>(busy) / (last - first), n, "  ");
}

static void bench_extraction() {
  const std::string dir = bench_bin_dir() + "\\..\\bench-work\\bench extraction";
  remove_tree(dir);
  make_dirs(dir);
  std::vector<IpaEntry> entries = game_entries();
  // Half text-like, half noise: a realistic mix for deflate.
  std::string data(1 << 20, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 2048 < 1024 ? 'a' + i % 23 : (i * 2654435761u) >> 24);
  for (int i = 0; i < 40; ++i) entries.push_back({"Payload/vorn.app/data/pack" + std::to_string(i) + ".bin", data});
  const std::string ipa = dir + "\\game.ipa";
  write_ipa(ipa, entries);
  base_dir = dir;

  Clock::time_point start = Clock::now();
  extract_app(ipa, dir + "\\vorn.app");
  const double extract = seconds_since(start);

  start = Clock::now();
  mz_zip_archive zip = {};
  mz_zip_reader_init_file(&zip, ipa.c_str(), 0);
  for (mz_uint i = 0; i < mz_zip_reader_get_num_files(&zip); ++i) {
    size_t size = 0;
    void* bytes = mz_zip_reader_extract_to_heap(&zip, i, &size, 0);
    mz_free(bytes);
  }
  mz_zip_reader_end(&zip);
  const double decompress = seconds_since(start);
  print_row("extraction", extract * 1000, decompress * 1000, "ms");
}

static PROCESS_MEMORY_COUNTERS memory() {
  PROCESS_MEMORY_COUNTERS counters = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters;
}

static void bench_sha1() {
  const std::string path = bench_bin_dir() + "\\..\\bench-work\\bench-sha1.bin";
  const std::size_t size = 64u << 20;
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
  write_bytes(path, bytes);
  bytes = std::string();

  // Hashing first, so that its peak is not hidden behind an earlier one.
  const SIZE_T in_use = memory().WorkingSetSize;
  Clock::time_point start = Clock::now();
  sha1_file_hex(path);
  const double hashing = seconds_since(start);
  const double peak = static_cast<double>(memory().PeakWorkingSetSize - in_use);
  start = Clock::now();
  read_file_text(path);
  const double reading = seconds_since(start);
  print_row("SHA-1 64 MiB", hashing * 1000, reading * 1000, "ms");
  printf("SHA-1 peak memory: %.0f MiB for a %zu MiB file (%.2f times the file)\n", peak / (1 << 20),
         size >> 20, peak / size);
  DeleteFileA(path.c_str());
}

int main() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  bench_fast_path();
  bench_compile_step();
  bench_extraction();
  bench_sha1();
  return 0;
}
