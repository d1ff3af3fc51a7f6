// Step 2: sha1_file_hex on a 100 MiB file in a process of its own, against the
// host's sha1sum of the same file (timed by scripts/bench), and its peak memory
// against the same process hashing a file of 1 MiB: a digest taken as the file
// is read holds no more for a larger file.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "bench/bench_rows.h"
#include "bench/bench_runs.h"
#include "platform/files.h"
#include "tests/harness/harness.h"

namespace {

struct ProbeRuns {
  std::string digest;
  std::vector<double> seconds, reading;
  double peak_bytes = 0;
};

// Four runs of the probe on file; the first only brings the file into the cache.
ProbeRuns probe_runs(const std::string& file, const std::string& result) {
  const std::string probe = "\"" + harness_bin_dir() + "\\digest_probe.exe\" \"" + file + "\" \"" + result + "\"";
  ProbeRuns runs;
  for (int i = 0; i < 4; ++i) {
    DeleteFileA(result.c_str());
    if (run_detached(probe, harness_bin_dir()) != 0) break;
    std::istringstream in(read_file_text(result));
    double took = 0, peak = 0, read = 0;
    in >> runs.digest >> took >> peak >> read;
    if (i > 0) {
      runs.seconds.push_back(took);
      runs.reading.push_back(read);
    }
    runs.peak_bytes = std::max(runs.peak_bytes, peak);
  }
  return runs;
}

}  // namespace

std::vector<BenchRow> digest_rows(const HostDigest& host) {
  const std::string work = make_work_folder("bench digest");
  const ProbeRuns large = probe_runs(host.file, work + "\\result.txt");
  const std::string small_file = work + "\\small.bin";
  write_file_to_disk(small_file, std::string(1 << 20, 'v'));
  const ProbeRuns small = probe_runs(small_file, work + "\\result.txt");
  const double file_mib = static_cast<double>(host.bytes) / (1 << 20);
  if (large.seconds.empty() || large.digest != host.digest || small.seconds.empty()) {
    return {{"step 2: digest differs from sha1sum's or the probe failed (" + large.digest + ")", 0, 0, "-", "", 0}};
  }
  char what[120];
  snprintf(what, sizeof what, "step 2: sha1_file_hex of a %.0f MiB file, median of 3", file_mib);
  char memory[120];
  snprintf(memory, sizeof memory, "step 2: peak working set of a process that hashes the %.0f MiB file", file_mib);
  return {{what, median(large.seconds), host.seconds, "sha1sum on the host, median of 7", "s", 1.0},
          {"  of which reading the file (read_file_text)", median(large.reading), host.seconds, "sha1sum on the host",
           "s", 0},
          {memory, large.peak_bytes / (1 << 20), small.peak_bytes / (1 << 20),
           "the same process hashing a 1 MiB file (flat)", "MiB", 1.10}};
}
