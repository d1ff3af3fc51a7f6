#include "pipeline/finished_jobs.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/files.h"
#include "platform/sha1.h"
#include "reporting/install_folder.h"

static std::string digest_of(const std::string& text) {
  Sha1Stream stream = sha1_begin();
  sha1_add(stream, text.data(), text.size());
  return sha1_end_hex(stream);
}

// Each text with its terminating zero, so that no two texts run into one another.
static void add_text(Sha1Stream& stream, const std::string& text) { sha1_add(stream, text.c_str(), text.size() + 1); }

// The digests of many files' texts added up, modulo 2 to the 160th: the same
// sum in whatever order the file system lists them, with no list of them held.
struct DigestSum {
  std::uint32_t words[5] = {};
};

static void add_digest(DigestSum& sum, const std::string& text) {
  const std::string hex = digest_of(text);
  std::uint64_t carry = 0;
  for (int i = 4; i >= 0; --i) {
    carry += std::uint64_t(sum.words[i]) + std::strtoul(hex.substr(8 * i, 8).c_str(), nullptr, 16);
    sum.words[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
}

static void add_sum(Sha1Stream& stream, const DigestSum& sum) { sha1_add(stream, sum.words, sizeof sum.words); }

std::string compile_inputs_digest(const Workspace& ws) {
  Sha1Stream inputs = sha1_begin();
  // The launcher by its own bytes: one built from other code or settings is
  // another executable, even under the same version text.
  std::string launcher;
  if (!sha1_of_file(whole_module_path(GetModuleFileNameA), launcher)) return "";
  add_text(inputs, launcher);
  // The compilers as a compiler cache knows them, by size and write time: the
  // programs that g++.exe and gcc.exe run, and their own headers and libraries.
  DigestSum compilers;
  const bool listed = for_each_file_below(ws.toolchain_dir + "\\gcc", [&](const TreeFile& file) {
    add_digest(compilers, file.path + " " + std::to_string(file.size) + " " + std::to_string(file.write_time));
  });
  if (!listed) return "";
  add_sum(inputs, compilers);
  // By content: step 3 writes the generated sources again on every run, so
  // their times change while their content need not. Any file of these
  // folders can be included by any job, so each counts for all of them.
  for (const std::string& folder : include_folders(ws)) {
    add_text(inputs, folder);
    DigestSum files;
    bool all_read = true;
    const bool all_listed = for_each_file_below(folder, [&](const TreeFile& file) {
      std::string content;
      all_read = all_read && sha1_of_file(folder + "\\" + file.path, content);
      add_digest(files, file.path + " " + std::to_string(file.size) + " " + content);
    });
    // A file not read, or not even listed, could hold anything.
    if (!all_listed || !all_read) return "";
    add_sum(inputs, files);
  }
  return sha1_end_hex(inputs);
}

std::string job_key(const std::string& command_line, const std::string& inputs_digest) {
  return digest_of(command_line + '\0' + inputs_digest);
}

static constexpr std::size_t kCheckDigits = 8;

static std::string checked_line(const std::string& body) {
  return digest_of(body).substr(0, kCheckDigits) + " " + body + "\n";
}

std::string finished_line(const FinishedJob& job) {
  return checked_line("ok " + job.key + " " + std::to_string(job.size) + " " + job.digest + " " + job.name);
}

std::string failed_line(const std::string& object_name) { return checked_line("failed " + object_name); }

static bool is_digest(const std::string& text) {
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One line's body, its check already passed; false for a body of no known form.
static bool parse_body(const std::string& body, FinishedJob& job) {
  if (body.compare(0, 7, "failed ") == 0) {
    job.name = body.substr(7);
    return !job.name.empty();
  }
  if (body.compare(0, 3, "ok ") != 0) return false;
  const std::string::size_type size_end = body.find(' ', 44);
  if (size_end == std::string::npos || size_end == 44 || body.size() < size_end + 43) return false;
  job.key = body.substr(3, 40);
  const std::string size = body.substr(44, size_end - 44);
  job.digest = body.substr(size_end + 1, 40);
  job.name = body.substr(size_end + 42);
  if (body[43] != ' ' || body[size_end + 41] != ' ' || job.name.empty() || !is_digest(job.key) ||
      !is_digest(job.digest) || size.find_first_not_of("0123456789") != std::string::npos || size.size() > 19) {
    return false;
  }
  job.size = std::stoull(size);
  return true;
}

std::vector<FinishedJob> read_finished_jobs(const std::string& text) {
  std::vector<FinishedJob> jobs;
  std::string::size_type begin = 0;
  // A last line without its line feed was cut off while it was written.
  for (std::string::size_type end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
    const std::string line = text.substr(begin, end - begin);
    if (line.size() <= kCheckDigits + 1 || line[kCheckDigits] != ' ') continue;
    const std::string body = line.substr(kCheckDigits + 1);
    FinishedJob job;
    if (digest_of(body).compare(0, kCheckDigits, line, 0, kCheckDigits) == 0 && parse_body(body, job)) {
      jobs.push_back(std::move(job));
    }
  }
  // By name, the later line of a name first among equals, then one line a name.
  std::stable_sort(jobs.begin(), jobs.end(), [](const FinishedJob& a, const FinishedJob& b) { return a.name < b.name; });
  std::vector<FinishedJob> last;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (i + 1 < jobs.size() && jobs[i + 1].name == jobs[i].name) continue;
    last.push_back(std::move(jobs[i]));
  }
  return last;
}

static bool size_of(const std::string& path, unsigned long long& size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

bool object_is_whole(const std::string& path, const FinishedJob& job) {
  unsigned long long size = 0;
  // The size alone passes an object whose data a power loss never wrote, so the content decides.
  return size_of(path, size) && size == job.size && sha1_file_hex(path) == job.digest;
}

std::vector<bool> kept_jobs(const JobList& list, const CompileCommands& commands, const std::string& inputs_digest,
                            const std::string& record_text) {
  std::vector<bool> kept(list.jobs.size(), false);
  if (inputs_digest.empty()) return kept;
  const std::vector<FinishedJob> record = read_finished_jobs(record_text);
  for (std::size_t i = 0; i < list.jobs.size(); ++i) {
    const CompileJob& job = list.jobs[i];
    const std::string name = object_file_name(job_file_name(list, job));
    const auto at = std::lower_bound(record.begin(), record.end(), name,
                                     [](const FinishedJob& entry, const std::string& n) { return entry.name < n; });
    if (at == record.end() || at->name != name || at->digest.empty()) continue;
    if (at->key != job_key(compile_command(commands, list, job), inputs_digest)) continue;
    kept[i] = object_is_whole(job_object(list, job), *at);
  }
  return kept;
}

std::string finished_jobs_path(const std::string& obj_dir) { return obj_dir + "\\" + kFinishedJobsFile; }

FILE* open_finished_jobs(const std::string& obj_dir, const std::string& record_text, bool fresh) {
  const std::string path = finished_jobs_path(obj_dir);
  // Not inherited: no compiler, nor what a compiler leaves behind, holds it.
  const char* mode = fresh ? "wbN" : "abN";
  FILE* record = fopen(path.c_str(), mode);
  if (!record) {
    clear_file_attributes(path);
    record = fopen(path.c_str(), mode);
  }
  // A line cut off at the end would swallow the first line appended to it.
  if (record && !record_text.empty() && record_text.back() != '\n') fputc('\n', record);
  return record;
}

static void append(FILE* record, const std::string& line) {
  if (!record) return;
  fputs(line.c_str(), record);
  // Into the system's hands at once: a launcher that is ended loses no line of
  // the jobs that finished before. Not flushed to the disk: a line that a power
  // loss takes fails its check or its object's, and only costs a compile.
  fflush(record);
}

void note_finished(FILE* record, const JobList& list, const CompileJob& job, const std::string& key) {
  if (!record) return;
  FinishedJob finished;
  finished.name = object_file_name(job_file_name(list, job));
  finished.key = key;
  const std::string object = job_object(list, job);
  finished.digest = sha1_file_hex(object);
  // A compiler that says it succeeded but left no object vouches for nothing.
  if (!size_of(object, finished.size) || finished.digest.empty()) {
    append(record, failed_line(finished.name));
    return;
  }
  append(record, finished_line(finished));
}

void note_failed(FILE* record, const JobList& list, const CompileJob& job) {
  append(record, failed_line(object_file_name(job_file_name(list, job))));
}
