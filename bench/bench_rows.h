#pragma once
// The rows of the bench's table, one function a part of the launcher.
#include <string>
#include <vector>

#include "bench/bench_table.h"

// sha1sum's figures for the digest file, measured on the host by scripts/bench.
struct HostDigest {
  std::string file;  // the file as a Windows path
  unsigned long long bytes = 0;
  std::string digest;
  double seconds = 0;
};

std::vector<BenchRow> fast_path_rows();
std::vector<BenchRow> compile_rows();
std::vector<BenchRow> digest_rows(const HostDigest& host);
std::vector<BenchRow> extraction_rows();
