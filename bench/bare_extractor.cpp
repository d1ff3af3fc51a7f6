// Step 1's reference: a program that extracts the files under Payload/vorn.app/
// of an archive with miniz and nothing around it: each folder made once, each
// file written by mz_zip_reader_extract_to_file. With "flush" it then flushes
// every file as the launcher does, each opened again once the whole archive is
// written. It appends "START<tab>END" (performance-counter ticks, from its
// first to its last call) to TIMES_FILE.
// Usage: bare_extractor ARCHIVE APP_DIR TIMES_FILE [flush]. Exit code 0 when
// every file was written (and flushed).
#include <windows.h>

#include <miniz.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

static const char kPrefix[] = "Payload/vorn.app/";

static long long ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

static void make_parents(const std::string& path, std::set<std::string>& made) {
  for (std::size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
    if (made.insert(path.substr(0, slash)).second) CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
  }
}

static bool flush_file(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(file);
  return CloseHandle(file) && flushed;
}

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const long long begin = ticks();
  const std::string app_dir = argv[2];
  mz_zip_archive zip;
  std::memset(&zip, 0, sizeof zip);
  if (!mz_zip_reader_init_file(&zip, argv[1], 0)) return 1;
  std::set<std::string> made;
  std::vector<std::string> written;
  bool ok = true;
  for (mz_uint i = 0; ok && i < mz_zip_reader_get_num_files(&zip); ++i) {
    mz_zip_archive_file_stat stat;
    if (!mz_zip_reader_file_stat(&zip, i, &stat) || stat.m_is_directory) continue;
    if (std::strncmp(stat.m_filename, kPrefix, sizeof kPrefix - 1) != 0) continue;
    std::string path = app_dir + "\\" + (stat.m_filename + sizeof kPrefix - 1);
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    make_parents(path, made);
    ok = mz_zip_reader_extract_to_file(&zip, i, path.c_str(), 0);
    written.push_back(path);
  }
  mz_zip_reader_end(&zip);
  if (argc > 4 && std::strcmp(argv[4], "flush") == 0) {
    for (const std::string& path : written) ok = flush_file(path) && ok;
  }
  const long long end = ticks();
  FILE* times = std::fopen(argv[3], "a");
  if (!times) return 1;
  std::fprintf(times, "%lld\t%lld\n", begin, end);
  std::fclose(times);
  return ok && !written.empty() ? 0 : 1;
}
