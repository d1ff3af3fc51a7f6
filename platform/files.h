#pragma once
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// File-system helpers. None of them reports anything: a failure shows only in
// its effect (a missing folder, an empty list, an empty text).

// Creates path and every missing folder above it; '\' and '/' both separate.
void make_dirs(const std::string& path);
// The same for one path of many: a folder already in made is not made again,
// and every folder offered is added to it.
void make_dirs(const std::string& path, std::unordered_set<std::string>& made);

// Deletes everything below dir, then dir itself; what cannot be deleted stays.
void remove_tree(const std::string& dir);

// Deletes everything below dir but keeps dir, which is made when missing: a
// folder of the launcher's own, whose files are cleared of the read-only,
// hidden and system attributes first (clear_file_attributes), since Windows
// deletes no read-only file. A
// folder removed while anything else holds it open (an Explorer window, a
// scanner, under Wine a process still being ended) is only marked for deletion
// and goes when the last handle to it closes: made anew at once, it would
// vanish under the files then written into it.
void empty_folder(const std::string& dir);

// 0 when a new file can be made in dir (and is removed again at once),
// otherwise the error (from GetLastError) that refused it.
unsigned long file_creation_error(const std::string& dir);

// A path's length as Windows counts it against MAX_PATH: in UTF-16 units, to
// which the narrow calls turn the UTF-8 text ("ü" is two bytes and one unit).
std::size_t path_characters(const std::string& utf8);

// What lies below a folder: the length (path_characters) of the longest full path of a file or
// folder there, and the bytes of all its files, each rounded up to whole
// clusters of cluster_bytes; zeros when it is missing.
struct TreeFacts {
  std::size_t longest_path = 0;
  unsigned long long bytes = 0;
};
TreeFacts tree_facts(const std::string& dir, unsigned long long cluster_bytes = 1);

// A file somewhere below a folder: its path from that folder (its own folders
// joined by backslashes), its size and its last write time (FILETIME ticks).
struct TreeFile {
  std::string path;
  unsigned long long size = 0;
  unsigned long long write_time = 0;
};
// Hands visit every file below dir, in its folders too, in the order the file
// system gives them; nothing when dir is missing. False when a folder there
// could not be listed to its end (held without sharing, denied, gone while it
// was listed): then not every file was handed over.
bool for_each_file_below(const std::string& dir, const std::function<void(const TreeFile& file)>& visit);

// Hands visit the name of each file (not folder) that matches a wildcard
// pattern, in the order the file system gives them.
void for_each_file(const std::string& pattern, const std::function<void(const char* name)>& visit);
// The same for each folder that matches, "." and ".." left out.
void for_each_folder(const std::string& pattern, const std::function<void(const char* name)>& visit);

// Full paths of the files matching a wildcard pattern, in ascending byte order.
std::vector<std::string> list_files(const std::string& pattern);

// The whole content of a file, raw bytes; empty when missing or unreadable.
std::string read_file_text(const std::string& path);

// The bytes of the file at path; 0 when there is none.
unsigned long long file_size(const std::string& path);

// Whether anything, a file or a folder, exists at path.
bool path_exists(const std::string& path);

// How long a file that something still holds open is waited for: under Wine the
// console host of a finished child holds its output file a moment longer (tens
// of milliseconds, most of a second on a busy machine), and a player should
// never notice the wait.
inline constexpr unsigned long kHeldFileWaitMs = 2000;

// The GetTickCount64 tick at which a wait for held files that begins now ends.
unsigned long long held_file_deadline();

// Whether an attempt on path that failed with error (from GetLastError) may
// succeed later: a sharing violation, or access denied to something that is
// neither read-only nor a folder (which is what a file whose delete is still
// pending answers). Leaves the last error as it was.
bool may_be_held(const std::string& path, unsigned long error);

// Runs attempt, an operation on path, until it succeeds; while it fails in a way
// that may_be_held, tries again after short sleeps until the tick deadline has
// passed. A first attempt that succeeds costs nothing more; after a failure the
// last error is the last attempt's.
bool retry_while_held(const std::string& path, const std::function<bool()>& attempt, unsigned long long deadline);

// Makes a file of the launcher's own writable and deletable like any other by
// clearing its read-only, hidden and system attributes: Windows refuses to
// delete a read-only file and to write a hidden or system one anew. A folder or
// a missing path is left as it is.
void clear_file_attributes(const std::string& path);

// Writes bytes as the whole of the file at path (its attributes cleared first)
// and makes sure they are on the disk; false when any of it failed.
bool write_file_to_disk(const std::string& path, const std::string& bytes);

// Makes sure the data of the file at path is on the disk (FlushFileBuffers on a
// handle opened to it), waiting a moment while something holds it; false when
// it could not be opened or flushed.
bool flush_to_disk(const std::string& path);

// Deletes the files (their attributes cleared first), each retried while held,
// all within one kHeldFileWaitMs; true when none of them is left.
bool delete_when_free(const std::vector<std::string>& paths);
