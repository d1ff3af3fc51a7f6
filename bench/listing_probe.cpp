// What listing a folder adds to a fresh process's peak working set: lists the
// files matching the pattern given first with the launcher's for_each_file and
// writes "COUNT PEAK_BEFORE_BYTES PEAK_AFTER_BYTES" to the file given second.
// Wine reads the whole folder into memory when a listing begins.
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "platform/files.h"

static std::size_t peak_working_set() {
  PROCESS_MEMORY_COUNTERS memory = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  return memory.PeakWorkingSetSize;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::size_t before = peak_working_set();
  std::size_t count = 0;
  for_each_file(argv[1], [&](const char*) { ++count; });
  const std::size_t after = peak_working_set();
  FILE* result = fopen(argv[2], "w");
  if (!result) return 1;
  fprintf(result, "%zu %zu %zu\n", count, before, after);
  fclose(result);
  return 0;
}
