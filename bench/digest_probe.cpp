// Step 2 alone in a fresh process, so that its peak memory is its own: hashes
// the file named by the first argument with the launcher's sha1_file_hex and
// writes "DIGEST SECONDS PEAK_WORKING_SET_BYTES READ_SECONDS" to the file named
// by the second, READ_SECONDS being a read_file_text of the file afterwards.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

#include "platform/files.h"
#include "platform/sha1.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  LARGE_INTEGER frequency, begin, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&begin);
  const std::string digest = sha1_file_hex(argv[1]);
  QueryPerformanceCounter(&end);
  PROCESS_MEMORY_COUNTERS memory = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
  LARGE_INTEGER read_begin, read_end;
  QueryPerformanceCounter(&read_begin);
  read_file_text(argv[1]);
  QueryPerformanceCounter(&read_end);
  FILE* result = fopen(argv[2], "w");
  if (!result) return 1;
  fprintf(result, "%s %.6f %zu %.6f\n", digest.empty() ? "-" : digest.c_str(),
          static_cast<double>(end.QuadPart - begin.QuadPart) / frequency.QuadPart,
          static_cast<std::size_t>(memory.PeakWorkingSetSize),
          static_cast<double>(read_end.QuadPart - read_begin.QuadPart) / frequency.QuadPart);
  fclose(result);
  return 0;
}
