// Step 1: extract_app on .ipa archives of 50, 100 and 200 MiB, about 3,000
// entries at 200 MiB, against decompressing the same entries to memory with
// miniz alone; and how its time grows with the archive.
#include <windows.h>

#include <miniz.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "bench/bench_rows.h"
#include "bench/bench_runs.h"
#include "pipeline/game_data.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/ipa_writer.h"

namespace {

struct Archive {
  std::string path;
  std::size_t entries = 0;
  double mib = 0;  // of the entries' data
};

std::uint32_t next_random(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Text-like bytes (words of a small vocabulary, deflates about threefold) or noise.
std::string entry_data(std::size_t size, bool compressible, std::uint32_t& state) {
  static const char* const kWords[] = {"sprite", "frame", "texture", "level", "vertex", "<key>", "</key>",
                                       "<string>", "</string>", "0.5", "1024", "true", "false", "\n", "  ", "name"};
  std::string data;
  data.reserve(size + 16);
  while (data.size() < size) {
    if (compressible) {
      data += kWords[next_random(state) % 16];
      data += ' ';
    } else {
      const std::uint32_t word = next_random(state);
      data.append(reinterpret_cast<const char*>(&word), 4);
    }
  }
  data.resize(size);
  return data;
}

// Nine small entries (2 to 58 KiB) to one large one (200 to 600 KiB), in 40
// folders; a quarter stored noise (as packed images), a quarter deflated noise,
// half deflated text-like data.
Archive make_archive(const std::string& dir, std::size_t entries) {
  Archive archive;
  archive.path = dir + "\\game " + std::to_string(entries) + ".ipa";
  archive.entries = entries;
  std::vector<IpaEntry> contents;
  std::uint32_t state = 2463534242u;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t size = i % 10 == 0 ? (200 << 10) + next_random(state) % (400 << 10)
                                         : (2 << 10) + next_random(state) % (56 << 10);
    const int kind = static_cast<int>(i % 4);
    contents.push_back({"Payload/vorn.app/assets/" + std::to_string(i % 40) + "/entry" + std::to_string(i) + ".bin",
                        entry_data(size, kind >= 2, state), kind == 0});
    bytes += size;
  }
  archive.mib = static_cast<double>(bytes) / (1 << 20);
  write_ipa(archive.path, contents);
  return archive;
}

double seconds_to_extract(const Archive& archive, const std::string& app_dir) {
  remove_tree(app_dir);
  double took = 0;
  const std::string said = stdout_of([&] {
    const double begin = counter_seconds();
    extract_app(archive.path, app_dir);
    took = counter_seconds() - begin;
  });
  return said.find("extracted " + std::to_string(archive.entries) + " files") == std::string::npos ? -1 : took;
}

double seconds_to_decompress(const Archive& archive) {
  const double begin = counter_seconds();
  mz_zip_archive zip = {};
  if (!mz_zip_reader_init_file(&zip, archive.path.c_str(), 0)) return -1;
  std::vector<char> buffer;
  bool ok = true;
  for (mz_uint i = 0; i < mz_zip_reader_get_num_files(&zip); ++i) {
    mz_zip_archive_file_stat stat;
    ok = ok && mz_zip_reader_file_stat(&zip, i, &stat);
    if (buffer.size() < stat.m_uncomp_size) buffer.resize(stat.m_uncomp_size);
    ok = ok && mz_zip_reader_extract_to_mem(&zip, i, buffer.data(), buffer.size(), 0);
  }
  mz_zip_reader_end(&zip);
  return ok ? counter_seconds() - begin : -1;
}

// What Wine asks for the files alone: each entry's data, from memory, written
// to a new file with CreateFileA, one WriteFile and CloseHandle, in folders that exist.
double seconds_to_write(const Archive& archive, const std::string& app_dir) {
  remove_tree(app_dir);
  mz_zip_archive zip = {};
  if (!mz_zip_reader_init_file(&zip, archive.path.c_str(), 0)) return -1;
  std::vector<std::string> paths, contents;
  for (mz_uint i = 0; i < mz_zip_reader_get_num_files(&zip); ++i) {
    mz_zip_archive_file_stat stat;
    std::size_t size = 0;
    void* data = mz_zip_reader_file_stat(&zip, i, &stat) ? mz_zip_reader_extract_to_heap(&zip, i, &size, 0) : nullptr;
    if (!data) break;
    paths.push_back(entry_destination(stat.m_filename, app_dir));
    contents.emplace_back(static_cast<const char*>(data), size);
    mz_free(data);
    make_dirs(paths.back().substr(0, paths.back().rfind('\\')));
  }
  mz_zip_reader_end(&zip);
  if (paths.size() != archive.entries) return -1;
  const double begin = counter_seconds();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    HANDLE file = CreateFileA(paths[i].c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, contents[i].data(), static_cast<DWORD>(contents[i].size()), &written, nullptr);
    CloseHandle(file);
  }
  return counter_seconds() - begin;
}

// How the extracted files are made sure to be on the disk before the marker goes.
enum class Flushes {
  none,             // not at all: the reference
  each_reopened,    // each file opened again and flushed once miniz has written it
  each_own_handle,  // each file written through a handle of our own and flushed before it is closed
  all_at_the_end,   // every file opened again and flushed after the whole archive
};

// miniz hands the data on in order, so each piece follows the last.
size_t write_callback(void* handle, mz_uint64, const void* data, size_t size) {
  DWORD written = 0;
  return WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) && written == size ? size : 0;
}

bool extract_through_own_handle(mz_zip_archive& zip, mz_uint index, const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = mz_zip_reader_extract_to_callback(&zip, index, write_callback, file, 0);
  ok = FlushFileBuffers(file) && ok;
  return CloseHandle(file) && ok;
}

// Every entry of the archive written into app_dir with miniz, flushed as told.
double seconds_to_extract_flushing(const Archive& archive, const std::string& app_dir, Flushes flushes) {
  remove_tree(app_dir);
  mz_zip_archive zip = {};
  if (!mz_zip_reader_init_file(&zip, archive.path.c_str(), 0)) return -1;
  const double begin = counter_seconds();
  std::vector<std::string> written;
  bool ok = true;
  for (mz_uint i = 0; ok && i < mz_zip_reader_get_num_files(&zip); ++i) {
    mz_zip_archive_file_stat stat;
    ok = mz_zip_reader_file_stat(&zip, i, &stat);
    const std::string path = entry_destination(stat.m_filename, app_dir);
    make_dirs(path.substr(0, path.rfind('\\')));
    if (flushes == Flushes::each_own_handle) {
      ok = ok && extract_through_own_handle(zip, i, path);
    } else {
      ok = ok && mz_zip_reader_extract_to_file(&zip, i, path.c_str(), 0);
    }
    if (flushes == Flushes::each_reopened) ok = ok && flush_to_disk(path);
    written.push_back(path);
  }
  if (flushes == Flushes::all_at_the_end) {
    for (const std::string& path : written) ok = flush_to_disk(path) && ok;
  }
  mz_zip_reader_end(&zip);
  return ok && written.size() == archive.entries ? counter_seconds() - begin : -1;
}

// The ways to flush the extracted files of the largest archive, each against
// the same extraction without flushes, and extract_app (which flushes) against it too.
std::vector<BenchRow> flush_rows(const Archive& archive, const std::string& app_dir, double extract_app_seconds) {
  std::map<Flushes, std::vector<double>> runs;
  for (int round = 0; round < 3; ++round) {
    for (Flushes flushes : {Flushes::none, Flushes::each_reopened, Flushes::each_own_handle, Flushes::all_at_the_end}) {
      runs[flushes].push_back(seconds_to_extract_flushing(archive, app_dir, flushes));
    }
  }
  std::map<Flushes, double> took;
  for (const auto& [flushes, seconds] : runs) {
    if (*std::min_element(seconds.begin(), seconds.end()) < 0) return {{"step 1 flushes: extraction failed", 0, 0, "-", "", 0}};
    took[flushes] = median(seconds);
  }
  char what[200];
  snprintf(what, sizeof what, "step 1 with its flushes: extract_app, %zu files, all flushed after the archive",
           archive.entries);
  const char* reference = "the same files by miniz, not flushed";
  return {{what, extract_app_seconds, took[Flushes::none], reference, "s", 0},
          {"  miniz, each file opened again and flushed after it", took[Flushes::each_reopened],
           took[Flushes::none], reference, "s", 0},
          {"  miniz into a handle of its own, flushed before it is closed", took[Flushes::each_own_handle],
           took[Flushes::none], reference, "s", 0},
          {"  miniz, every file opened again and flushed after the whole archive (the launcher's way)",
           took[Flushes::all_at_the_end],
           took[Flushes::none], reference, "s", 0}};
}

}  // namespace

std::vector<BenchRow> extraction_rows() {
  const std::string dir = make_work_folder("bench extraction");
  std::map<std::size_t, double> extract, decompress, mib;
  double writing = 0;
  std::vector<BenchRow> flushes;
  for (std::size_t entries : {std::size_t(750), std::size_t(1500), std::size_t(3000)}) {
    const Archive archive = make_archive(dir, entries);
    std::vector<double> extracting, decompressing, writes;
    for (int round = 0; round < 3; ++round) {
      decompressing.push_back(seconds_to_decompress(archive));
      extracting.push_back(seconds_to_extract(archive, dir + "\\vorn.app"));
      if (entries == 3000) writes.push_back(seconds_to_write(archive, dir + "\\vorn.app"));
    }
    if (entries == 3000) writing = median(writes);
    if (entries == 3000) flushes = flush_rows(archive, dir + "\\vorn.app", median(extracting));
    remove_tree(dir + "\\vorn.app");
    DeleteFileA(archive.path.c_str());
    if (*std::min_element(extracting.begin(), extracting.end()) < 0 ||
        *std::min_element(decompressing.begin(), decompressing.end()) < 0) {
      return {{"step 1: extraction or decompression failed", 0, 0, "-", "", 0}};
    }
    extract[entries] = median(extracting);
    decompress[entries] = median(decompressing);
    mib[entries] = archive.mib;
  }
  char what[160];
  snprintf(what, sizeof what, "step 1: extract_app, %.0f MiB in 3000 entries (stored and deflated), median of 3",
           mib[3000]);
  const double floor = decompress[3000] + writing;
  std::vector<BenchRow> rows = {
      {what, extract[3000], decompress[3000], "miniz alone, the same entries to memory", "s", 1.2},
      {"  Wine alone: the same files written from memory (CreateFileA, one WriteFile, CloseHandle)", writing,
       decompress[3000], "miniz alone, to memory", "s", 0},
      {"  extract_app against that floor", extract[3000], floor, "miniz to memory + those writes", "s", 0}};
  for (std::size_t entries : {std::size_t(1500), std::size_t(3000)}) {
    snprintf(what, sizeof what, "step 1 per MiB at %.0f MiB (%zu entries)", mib[entries], entries);
    rows.push_back({what, extract[entries] / mib[entries] * 1000, extract[750] / mib[750] * 1000,
                    "per MiB at 50 MiB (linear growth)", "ms", 1.2});
  }
  rows.insert(rows.end(), flushes.begin(), flushes.end());
  return rows;
}
