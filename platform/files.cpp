#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Offers each folder of path to make, from the top: positions 0 to 2 are never
// a cut, so "D:\" never stands alone.
static void for_each_prefix(const std::string& path, const std::function<void(const std::string& folder)>& make) {
  for (std::string::size_type i = 3; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') make(path.substr(0, i));
  }
}

void make_dirs(const std::string& path) {
  for_each_prefix(path, [](const std::string& folder) { CreateDirectoryA(folder.c_str(), nullptr); });
}

void make_dirs(const std::string& path, std::unordered_set<std::string>& made) {
  // The folder itself first: once it was made, so was everything above it.
  if (made.count(path)) return;
  for_each_prefix(path, [&](const std::string& folder) {
    if (made.insert(folder).second) CreateDirectoryA(folder.c_str(), nullptr);
  });
}

static bool is_folder(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// With own_files, each file is cleared of the attributes that stop its delete first.
static void remove_contents(const std::string& dir, bool own_files) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    const std::string child = dir + "\\" + entry.cFileName;
    if (is_folder(entry)) {
      remove_contents(child, own_files);
      RemoveDirectoryA(child.c_str());
    } else {
      if (own_files) clear_file_attributes(child);
      DeleteFileA(child.c_str());
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

void remove_tree(const std::string& dir) {
  remove_contents(dir, false);
  RemoveDirectoryA(dir.c_str());
}

std::size_t path_characters(const std::string& utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Every byte but a continuation begins a character; one of four bytes is
    // beyond the Basic Multilingual Plane and takes two units.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;
  }
  return units;
}

TreeFacts tree_facts(const std::string& dir, unsigned long long cluster_bytes) {
  TreeFacts facts;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return facts;
  do {
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    const std::string child = dir + "\\" + entry.cFileName;
    facts.longest_path = std::max(facts.longest_path, path_characters(child));
    if (is_folder(entry)) {
      const TreeFacts below = tree_facts(child, cluster_bytes);
      facts.longest_path = std::max(facts.longest_path, below.longest_path);
      facts.bytes += below.bytes;
    } else {
      const unsigned long long size = (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
      facts.bytes += (size + cluster_bytes - 1) / cluster_bytes * cluster_bytes;
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return facts;
}

static bool visit_tree(const std::string& dir, const std::string& below,
                       const std::function<void(const TreeFile& file)>& visit) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((dir + "\\" + below + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    // Only dir itself may be missing; a folder below it was there when its parent was listed.
    const DWORD error = GetLastError();
    return below.empty() && (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND);
  }
  bool whole = true;
  TreeFile file;
  do {
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    if (is_folder(entry)) {
      whole = visit_tree(dir, below + entry.cFileName + "\\", visit) && whole;
      continue;
    }
    file.path = below + entry.cFileName;
    file.size = (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    file.write_time = (static_cast<unsigned long long>(entry.ftLastWriteTime.dwHighDateTime) << 32) |
                      entry.ftLastWriteTime.dwLowDateTime;
    visit(file);
  } while (FindNextFileA(search, &entry));
  whole = GetLastError() == ERROR_NO_MORE_FILES && whole;
  FindClose(search);
  return whole;
}

bool for_each_file_below(const std::string& dir, const std::function<void(const TreeFile& file)>& visit) {
  return visit_tree(dir, "", visit);
}

void empty_folder(const std::string& dir) {
  remove_contents(dir, true);
  make_dirs(dir);
}

unsigned long file_creation_error(const std::string& dir) {
  // A name of this process's own, so that two starts never meet on it; gone
  // with the handle, however the process ends.
  const std::string probe = dir + "\\write-test-" + std::to_string(GetCurrentProcessId()) + ".tmp";
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  return 0;
}

// Unsigned byte order, a prefix before its longer forms.
static void sort_by_bytes(std::vector<std::string>& paths) {
  // std::string compares through char_traits<char>, whose lt() compares as unsigned char.
  std::sort(paths.begin(), paths.end());
}

static void for_each_entry(const std::string& pattern, bool folders,
                           const std::function<void(const char* name)>& visit) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    if (is_folder(entry) == folders) visit(entry.cFileName);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

void for_each_file(const std::string& pattern, const std::function<void(const char* name)>& visit) {
  for_each_entry(pattern, false, visit);
}

void for_each_folder(const std::string& pattern, const std::function<void(const char* name)>& visit) {
  for_each_entry(pattern, true, visit);
}

std::vector<std::string> list_files(const std::string& pattern) {
  std::vector<std::string> files;
  const std::string folder = pattern.substr(0, pattern.rfind('\\'));
  for_each_file(pattern, [&](const char* name) { files.push_back(folder + "\\" + name); });
  sort_by_bytes(files);
  return files;
}

std::string read_file_text(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return text;
  // The size first and one read: under Wine, 4096-byte reads into a growing
  // string took 2.5 times as long for 100 MiB, and the growth held up to twice
  // the file at a time. A file that shows no size, or grows, is read on in chunks.
  if (_fseeki64(file, 0, SEEK_END) == 0) {
    const long long size = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) == 0 && size > 0) {
      text.resize(static_cast<std::size_t>(size));
      text.resize(fread(&text[0], 1, text.size(), file));
    }
  }
  char chunk[4096];
  std::size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  fclose(file);
  return text;
}

unsigned long long file_size(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool path_exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file open without delete sharing gives a sharing violation. Access denied
// comes from a file whose delete is pending (held open by whoever deleted it),
// but just as well from a read-only file or a folder, which no wait changes.
bool may_be_held(const std::string& path, unsigned long error) {
  if (error == ERROR_SHARING_VIOLATION) return true;
  if (error != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  SetLastError(error);
  // A name whose delete is pending answers no attributes on Windows.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  return (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

unsigned long long held_file_deadline() { return GetTickCount64() + kHeldFileWaitMs; }

bool retry_while_held(const std::string& path, const std::function<bool()>& attempt, unsigned long long deadline) {
  // The clock, not a count of sleeps: on Windows a Sleep(10) lasts some 15.6 ms.
  constexpr DWORD kPauseMs = 10;
  while (!attempt()) {
    if (!may_be_held(path, GetLastError()) || GetTickCount64() >= deadline) return false;
    Sleep(kPauseMs);
  }
  return true;
}

void clear_file_attributes(const std::string& path) {
  constexpr DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) || !(attributes & kInTheWay)) {
    return;
  }
  const DWORD plain = attributes & ~kInTheWay;
  SetFileAttributesA(path.c_str(), plain ? plain : FILE_ATTRIBUTE_NORMAL);
}

bool write_file_to_disk(const std::string& path, const std::string& bytes) {
  clear_file_attributes(path);
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(bytes.size());
  bool ok = WriteFile(file, bytes.data(), size, &written, nullptr) && written == size;
  ok = FlushFileBuffers(file) && ok;
  return CloseHandle(file) && ok;
}

bool flush_to_disk(const std::string& path) {
  HANDLE file = INVALID_HANDLE_VALUE;
  // FlushFileBuffers needs write access; sharing everything lets whoever else
  // has the file open keep it.
  const auto open = [&] {
    file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE;
  };
  if (!retry_while_held(path, open, held_file_deadline())) return false;
  const bool ok = FlushFileBuffers(file) != 0;
  return CloseHandle(file) && ok;
}

bool delete_when_free(const std::vector<std::string>& paths) {
  const unsigned long long deadline = held_file_deadline();
  bool none_left = true;
  for (const std::string& path : paths) {
    clear_file_attributes(path);
    if (retry_while_held(path, [&] { return DeleteFileA(path.c_str()) != 0; }, deadline)) continue;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) none_left = false;
  }
  return none_left;
}
