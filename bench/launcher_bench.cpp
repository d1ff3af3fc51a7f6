// ./scripts/bench: the launcher's speed and memory, each figure against a
// reference measured in the same run on the same machine, in one table.
// Arguments (from scripts/bench): the digest file as a Windows path, its size
// in bytes, sha1sum's digest of it and sha1sum's time in seconds. Or "--part"
// and one of "fast-path", "extraction", "compile": that part's rows alone, as
// a change to one step is measured (under scripts/wine-session).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_rows.h"

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 3 && std::strcmp(argv[1], "--part") == 0) {
    const struct {
      const char* name;
      std::vector<BenchRow> (*rows)();
    } parts[] = {{"fast-path", fast_path_rows}, {"extraction", extraction_rows}, {"compile", compile_rows}};
    for (const auto& part : parts) {
      if (std::strcmp(argv[2], part.name) != 0) continue;
      const std::vector<BenchRow> rows = part.rows();
      printf("\n");
      print_bench_table(rows);
      return 0;
    }
  }
  if (argc != 5) {
    fprintf(stderr,
            "usage: launcher_bench DIGEST_FILE BYTES SHA1SUM_DIGEST SHA1SUM_SECONDS (run ./scripts/bench)\n"
            "       launcher_bench --part fast-path|extraction|compile\n");
    return 2;
  }
  const HostDigest host = {argv[1], std::strtoull(argv[2], nullptr, 10), argv[3], std::atof(argv[4])};
  std::vector<BenchRow> rows = fast_path_rows();
  for (const std::vector<BenchRow>& part : {digest_rows(host), extraction_rows(), compile_rows()}) {
    rows.insert(rows.end(), part.begin(), part.end());
  }
  printf("\n");
  print_bench_table(rows);
  return 0;
}
