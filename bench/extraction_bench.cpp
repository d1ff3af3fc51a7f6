// Step 1: extract_app on .ipa archives of 300, 900 and 3,000 entries (about
// 34, 100 and 340 MiB), against decompressing the same entries to memory with
// miniz alone and against a bare extractor of them to the same disk; how its
// time grows with the archive; what its flushes cost; and the launcher's peak
// working set in step 1 as the archive grows.
#include <windows.h>

#include <miniz.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

#include "bench/bench_rows.h"
#include "bench/bench_runs.h"
#include "pipeline/game_data.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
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

// Nine small entries (2 to 58 KiB) to one large one (200 to 600 KiB), and one in
// 300 of 10 to 20 MiB of stored noise (as a packed texture atlas or a music
// track), in 40 folders; of the others a quarter stored noise (as packed
// images), a quarter deflated noise, half deflated text-like data. The first
// entry is the game's executable.
Archive make_archive(const std::string& dir, std::size_t entries) {
  Archive archive;
  archive.path = dir + "\\game " + std::to_string(entries) + ".ipa";
  archive.entries = entries;
  std::vector<IpaEntry> contents;
  std::uint32_t state = 2463534242u;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    if (i == 0) {
      contents.push_back({"Payload/vorn.app/vorn", supported_game_binary()});
      bytes += contents.back().data.size();
      continue;
    }
    const bool huge = i % 300 == 150;
    const std::size_t size = huge          ? (10 << 20) + next_random(state) % (10 << 20)
                             : i % 10 == 0 ? (200 << 10) + next_random(state) % (400 << 10)
                                           : (2 << 10) + next_random(state) % (56 << 10);
    const int kind = huge ? 0 : static_cast<int>(i % 4);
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

// The time this program spends flushing files, summed: from the open of each
// file that is flushed to its close, as a file miniz has closed is opened again
// to be flushed. The launcher's code in it calls the three functions through
// the program's import table, whose entries are pointed at timers around the
// real calls.
extern "C" HANDLE(WINAPI* __imp_CreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
extern "C" BOOL(WINAPI* __imp_FlushFileBuffers)(HANDLE);
extern "C" BOOL(WINAPI* __imp_CloseHandle)(HANDLE);
HANDLE(WINAPI* real_create_file)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) = nullptr;
BOOL(WINAPI* real_flush_file_buffers)(HANDLE) = nullptr;
BOOL(WINAPI* real_close_handle)(HANDLE) = nullptr;
double seconds_in_flushes = 0;

// Each open file: when its open began, and whether it has been flushed.
struct OpenFile {
  double opened_at = 0;
  bool flushed = false;
};
std::map<HANDLE, OpenFile> open_files;

HANDLE WINAPI timed_create_file(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model) {
  const double begin = counter_seconds();
  const HANDLE file = real_create_file(path, access, share, security, disposition, flags, model);
  if (file != INVALID_HANDLE_VALUE) open_files[file] = {begin, false};
  return file;
}

BOOL WINAPI timed_flush_file_buffers(HANDLE file) {
  const auto open = open_files.find(file);
  if (open != open_files.end()) open->second.flushed = true;
  return real_flush_file_buffers(file);
}

BOOL WINAPI timed_close_handle(HANDLE handle) {
  const BOOL closed = real_close_handle(handle);
  const auto open = open_files.find(handle);
  if (open != open_files.end()) {
    if (open->second.flushed) seconds_in_flushes += counter_seconds() - open->second.opened_at;
    open_files.erase(open);
  }
  return closed;
}

template <typename Function>
void point_import(Function*& entry, Function*& real, Function* timer) {
  DWORD protection = 0;
  VirtualProtect(&entry, sizeof entry, PAGE_READWRITE, &protection);
  real = entry;
  entry = timer;
  VirtualProtect(&entry, sizeof entry, protection, &protection);
}

void time_flushes() {
  if (real_flush_file_buffers) return;
  point_import(__imp_CreateFileA, real_create_file, timed_create_file);
  point_import(__imp_FlushFileBuffers, real_flush_file_buffers, timed_flush_file_buffers);
  point_import(__imp_CloseHandle, real_close_handle, timed_close_handle);
}

// The bare extractor's own span, from its first to its last call, in its own
// process under the same Wine; -1 when it failed.
double seconds_of_bare_extractor(const Archive& archive, const std::string& app_dir) {
  remove_tree(app_dir);
  const std::string times = app_dir + " times.txt";
  DeleteFileA(times.c_str());
  const std::string command = "\"" + harness_bin_dir() + "\\bare_extractor.exe\" \"" + archive.path + "\" \"" +
                              app_dir + "\" \"" + times + "\"";
  if (run_detached(command, harness_bin_dir()) != 0) return -1;
  const std::vector<std::string> span = harness_split(read_file_text(times), '\t');
  if (span.size() != 2) return -1;
  return ticks_to_seconds(std::atoll(span[1].c_str()) - std::atoll(span[0].c_str()));
}

std::string unix_path(const std::string& path) {
  std::string unix = path.substr(2);
  for (char& c : unix) {
    if (c == '\\') c = '/';
  }
  return unix;
}

// Debian's 7zz extracting the archive on the host, the median of three runs,
// from bench/seven_zip_extract.sh; -1 when it failed. Wine gives a Windows
// program no handle to wait on for a Unix one, so the script's result file is.
double seconds_of_seven_zip(const Archive& archive, const std::string& dir) {
  const std::string result = dir + "\\7zz seconds.txt";
  DeleteFileA(result.c_str());
  DeleteFileA((result + ".failed").c_str());
  std::string command = "/bin/sh \"" + unix_path(std::string(VORN_SOURCE_DIR) + "\\bench\\seven_zip_extract.sh") +
                        "\" \"" + unix_path(result) + "\" \"" + unix_path(archive.path) + "\" \"" +
                        unix_path(dir + "\\7zz out") + "\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return -1;
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  for (int waited = 0; waited < 300000 && !path_exists(result) && !path_exists(result + ".failed"); waited += 50) {
    Sleep(50);
  }
  const std::string seconds = read_file_text(result);
  return seconds.empty() ? -1 : std::atof(seconds.c_str());
}

// The launcher's peak working set through step 1 (and the short step 2 of the
// small game executable), as its parent reads it once the step-3 tool has
// started: a first launch in an install folder with the archive beside it.
double launcher_step_one_peak_mib(const Archive& archive) {
  const std::string base = make_install_folder("bench extraction launcher");
  const std::string ipa = base + "\\game.ipa";
  if (!MoveFileA(archive.path.c_str(), ipa.c_str())) return -1;
  set_script(base, {"python.exe\temit.py\twrite=bench-step-three.txt:1\tsleep=1000"});
  const std::string launcher = base + "\\VornRuckwall.exe";
  const MarkedRun run = run_until_marked("\"" + launcher + "\"", base, launcher, "\\bench-step-three.txt",
                                         [] { return true; });
  MoveFileA(ipa.c_str(), archive.path.c_str());
  remove_tree(base);
  return run.ok ? run.peak_mib : -1;
}

// Step 1 on the largest archive against the bare extractor, less its flushes
// and the flushes on their own, with 7zz on the host beside them.
std::vector<BenchRow> bare_extractor_rows(const Archive& archive, const std::string& dir, double extract_app_seconds,
                                          double flush_seconds) {
  std::vector<double> bare;
  for (int round = 0; round < 3; ++round) bare.push_back(seconds_of_bare_extractor(archive, dir + "\\vorn.app"));
  remove_tree(dir + "\\vorn.app");
  if (*std::min_element(bare.begin(), bare.end()) < 0) return {{"step 1: the bare extractor failed", 0, 0, "-", "", 0}};
  const double seven_zip = seconds_of_seven_zip(archive, dir);
  char what[200];
  snprintf(what, sizeof what, "step 1 at scale: extract_app, %.0f MiB in %zu entries, less its flushes", archive.mib,
           archive.entries);
  const char* reference = "bare extractor (miniz, own process, the same files to the same disk), median of 3";
  std::vector<BenchRow> rows = {
      {what, extract_app_seconds - flush_seconds, median(bare), reference, "s", 1.05},
      {"  its flushes: every file opened again, flushed and closed once the archive is written", flush_seconds,
       median(bare),
       "bare extractor", "s", 0}};
  if (seven_zip < 0) {
    rows.push_back({"  7zz x on the host: RUN FAILED (is Debian's 7zip installed?)", 0, 0, "-", "", 0});
  } else {
    rows.push_back({"  7zz x on the host (Debian's 7zip, no flushes), median of 3", seven_zip, median(bare),
                    "bare extractor", "s", 0});
  }
  return rows;
}

// The launcher's peak working set in step 1 at each archive size, against the
// smallest (flat) and the bound at the largest.
std::vector<BenchRow> step_one_memory_rows(const std::map<std::size_t, double>& peak_mib,
                                           const std::map<std::size_t, double>& mib) {
  const std::size_t smallest = peak_mib.begin()->first, largest = peak_mib.rbegin()->first;
  if (std::any_of(peak_mib.begin(), peak_mib.end(), [](const auto& peak) { return peak.second < 0; })) {
    return {{"step 1: the launcher's peak working set: RUN FAILED", 0, 0, "-", "", 0}};
  }
  std::vector<BenchRow> rows;
  char what[200], reference[100];
  snprintf(reference, sizeof reference, "at %.0f MiB (flat)", mib.at(smallest));
  for (const auto& [entries, peak] : peak_mib) {
    if (entries == smallest) continue;
    snprintf(what, sizeof what, "step 1: the launcher's peak working set, %.0f MiB .ipa of %zu entries", mib.at(entries),
             entries);
    rows.push_back({what, peak, peak_mib.at(smallest), reference, "MiB", 1.10});
  }
  snprintf(what, sizeof what, "step 1: the launcher's peak working set, %.0f MiB .ipa", mib.at(largest));
  rows.push_back({what, peak_mib.at(largest), 64, "the bound", "MiB", 1.00});
  return rows;
}

}  // namespace

std::vector<BenchRow> extraction_rows() {
  time_flushes();
  const std::string dir = make_work_folder("bench extraction");
  const std::size_t sizes[] = {300, 900, 3000};
  const std::size_t largest = sizes[2];
  std::map<std::size_t, double> extract, decompress, mib, peak_mib;
  double writing = 0;
  std::vector<BenchRow> flushes, bare;
  for (std::size_t entries : sizes) {
    const Archive archive = make_archive(dir, entries);
    std::vector<double> extracting, decompressing, writes, flushing;
    for (int round = 0; round < 3; ++round) {
      decompressing.push_back(seconds_to_decompress(archive));
      const double flushed_before = seconds_in_flushes;
      extracting.push_back(seconds_to_extract(archive, dir + "\\vorn.app"));
      flushing.push_back(seconds_in_flushes - flushed_before);
      if (entries == largest) writes.push_back(seconds_to_write(archive, dir + "\\vorn.app"));
    }
    if (entries == largest) {
      writing = median(writes);
      // The round whose time is the median, and its own flushes.
      const std::size_t middle = std::find(extracting.begin(), extracting.end(), median(extracting)) - extracting.begin();
      bare = bare_extractor_rows(archive, dir, median(extracting), flushing[middle]);
      flushes = flush_rows(archive, dir + "\\vorn.app", median(extracting));
    }
    remove_tree(dir + "\\vorn.app");
    peak_mib[entries] = launcher_step_one_peak_mib(archive);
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
  snprintf(what, sizeof what, "step 1: extract_app, %.0f MiB in %zu entries (stored and deflated), median of 3",
           mib[largest], largest);
  const double floor = decompress[largest] + writing;
  std::vector<BenchRow> rows = {
      {what, extract[largest], decompress[largest], "miniz alone, the same entries to memory", "s", 1.2},
      {"  Wine alone: the same files written from memory (CreateFileA, one WriteFile, CloseHandle)", writing,
       decompress[largest], "miniz alone, to memory", "s", 0},
      {"  extract_app against that floor", extract[largest], floor, "miniz to memory + those writes", "s", 0}};
  rows.insert(rows.end(), bare.begin(), bare.end());
  char reference[100];
  snprintf(reference, sizeof reference, "per MiB at %.0f MiB (linear growth)", mib[sizes[0]]);
  for (std::size_t entries : {sizes[1], sizes[2]}) {
    snprintf(what, sizeof what, "step 1 per MiB at %.0f MiB (%zu entries)", mib[entries], entries);
    rows.push_back({what, extract[entries] / mib[entries] * 1000, extract[sizes[0]] / mib[sizes[0]] * 1000, reference,
                    "ms", 1.2});
  }
  rows.insert(rows.end(), flushes.begin(), flushes.end());
  const std::vector<BenchRow> memory = step_one_memory_rows(peak_mib, mib);
  rows.insert(rows.end(), memory.begin(), memory.end());
  return rows;
}
