// Step 2: sha1_file_hex on a 100 MiB file in a process of its own, against the
// host's sha1sum of the same file (timed by scripts/bench), and its peak memory.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "bench/bench_rows.h"
#include "bench/bench_runs.h"
#include "platform/files.h"
#include "tests/harness/harness.h"

std::vector<BenchRow> digest_rows(const HostDigest& host) {
  const std::string result = make_work_folder("bench digest") + "\\result.txt";
  const std::string probe = "\"" + harness_bin_dir() + "\\digest_probe.exe\" \"" + host.file + "\" \"" + result + "\"";
  std::vector<double> seconds, reading;
  double peak = 0;
  std::string digest;
  for (int i = 0; i < 4; ++i) {
    DeleteFileA(result.c_str());
    if (run_detached(probe, harness_bin_dir()) != 0) break;
    std::istringstream in(read_file_text(result));
    double took = 0, peak_bytes = 0, read = 0;
    in >> digest >> took >> peak_bytes >> read;
    if (i > 0) {  // the first run brings the file into the cache
      seconds.push_back(took);
      reading.push_back(read);
    }
    peak = std::max(peak, peak_bytes);
  }
  const double file_mib = static_cast<double>(host.bytes) / (1 << 20);
  if (seconds.empty() || digest != host.digest) {
    return {{"step 2: digest differs from sha1sum's or the probe failed (" + digest + ")", 0, 0, "-", "", 0}};
  }
  char what[120];
  snprintf(what, sizeof what, "step 2: sha1_file_hex of a %.0f MiB file, median of 3", file_mib);
  char memory[120];
  snprintf(memory, sizeof memory, "step 2: peak working set of a process that hashes the %.0f MiB file", file_mib);
  return {{what, median(seconds), host.seconds, "sha1sum on the host, median of 7", "s", 1.0},
          {"  of which reading the file (read_file_text)", median(reading), host.seconds, "sha1sum on the host", "s", 0},
          {memory, peak / (1 << 20), 2 * file_mib + 32, "the file and its padded copy + 32 MiB", "MiB", 1.0}};
}
