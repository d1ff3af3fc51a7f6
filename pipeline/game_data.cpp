#include "pipeline/game_data.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

#include "pipeline/disk_room.h"
#include "pipeline/extraction_marker.h"
#include "pipeline/path_limits.h"
#include "pipeline/stamp.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/messages.h"
#include "reporting/report.h"

// Deflate's best ratio is 1032:1; the allowance covers block and stream overhead.
static constexpr mz_uint64 kMaxDeflateRatio = 1032;
static constexpr mz_uint64 kDeflateAllowance = 1024;


static bool has_parent_segment(const std::string& path) {
  std::string::size_type begin = 0;
  while (begin <= path.size()) {
    std::string::size_type end = path.find_first_of("/\\", begin);
    if (end == std::string::npos) end = path.size();
    if (path.compare(begin, end - begin, "..") == 0) return true;
    begin = end + 1;
  }
  return false;
}

std::string entry_destination(const std::string& entry_name, const std::string& app_dir) {
  const std::size_t prefix_length = std::strlen(kAppPrefix);
  if (entry_name.compare(0, prefix_length, kAppPrefix) != 0) return "";
  const std::string remainder = entry_name.substr(prefix_length);
  if (has_parent_segment(remainder)) return "";
  std::string destination = app_dir + "\\" + remainder;
  for (char& c : destination) {
    if (c == '/') c = '\\';
  }
  return destination;
}

bool entry_sizes_plausible(const mz_zip_archive_file_stat& stat) {
  // A damaged Huffman table can make the inflater produce output until the
  // declared size: bound that size by what the compressed data can hold.
  if (stat.m_method == MZ_DEFLATED) {
    if (stat.m_uncomp_size <= kDeflateAllowance) return true;
    // uncompressed - allowance <= compressed * ratio, without overflowing 64 bits
    const mz_uint64 excess = stat.m_uncomp_size - kDeflateAllowance;
    const mz_uint64 needed = excess / kMaxDeflateRatio + (excess % kMaxDeflateRatio != 0);
    return needed <= stat.m_comp_size;
  }
  if (stat.m_method == 0) return stat.m_uncomp_size == stat.m_comp_size;
  return true;
}

// miniz creates the file before it inflates, so a damaged entry would leave a
// partial file: least of all may a cut-off game executable stay for every later
// start to take up and refuse. A file miniz never opened is not touched.
static void remove_partial_file(mz_zip_archive& zip, const std::string& destination) {
  const mz_zip_error error = mz_zip_get_last_error(&zip);
  if (error != MZ_ZIP_FILE_OPEN_FAILED && error != MZ_ZIP_UNSUPPORTED_FEATURE) DeleteFileA(destination.c_str());
}

// What one archive gave: the first `written` of its taken entries, in order.
// Nothing else is kept per file: the entries already hold each destination.
struct Extraction {
  bool ok = true;         // no file under the prefix failed
  std::size_t written = 0;
};

// The files under the prefix, from the archive's directory alone.
static std::vector<TakenEntry> taken_entries(mz_zip_archive& zip, const std::string& app_dir) {
  std::vector<TakenEntry> taken;
  const mz_uint entries = mz_zip_reader_get_num_files(&zip);
  for (mz_uint index = 0; index < entries; ++index) {
    mz_zip_archive_file_stat stat;
    if (!mz_zip_reader_file_stat(&zip, index, &stat)) continue;
    if (stat.m_is_directory) continue;
    const std::string destination = entry_destination(stat.m_filename, app_dir);
    if (!destination.empty()) taken.push_back({index, destination, stat.m_uncomp_size, entry_sizes_plausible(stat)});
  }
  return taken;
}

// Whether a file that could not be written failed for lack of room. Under Wine
// a write past a full disk ends short with no error at all (last error 0,
// errno EINVAL), so the room the drive has left tells as well.
static bool ran_out_of_room(mz_zip_archive& zip, const TakenEntry& entry) {
  const DWORD error = GetLastError();
  if (is_disk_full_error(error)) return true;
  // Peeked, not taken: the partial file's removal reads it next.
  const mz_zip_error why = mz_zip_peek_last_error(&zip);
  if (why != MZ_ZIP_WRITE_CALLBACK_FAILED && why != MZ_ZIP_FILE_WRITE_FAILED && why != MZ_ZIP_FILE_CLOSE_FAILED) {
    return false;
  }
  const DiskSpace space = disk_space_of(entry.destination.substr(0, entry.destination.rfind('\\')));
  return space.known && space.free_bytes < entry.size;
}

// The drive of the install folder, as the box of a full disk names it.
static std::string drive_of_app_dir(const std::string& app_dir) {
  return disk_space_of(app_dir.substr(0, app_dir.rfind('\\'))).drive;
}

// Writes the taken entries in order. A failure ends the archive's reader; a
// whole extraction leaves it open, as the flushes name a failed file by its entry.
static Extraction extract_entries(mz_zip_archive& zip, const std::vector<TakenEntry>& taken, const std::string& app_dir,
                                  const std::function<void(const std::vector<TakenEntry>&)>& before_first_write) {
  Extraction extraction;
  // Each folder is made once: under Wine every CreateDirectoryA of a folder that
  // is there already is a call into the server.
  std::unordered_set<std::string> made;
  for (const TakenEntry& entry : taken) {
    bool ok = false;
    bool full = false;
    if (entry.plausible) {
      if (extraction.written == 0) before_first_write(taken);
      make_dirs(entry.destination.substr(0, entry.destination.rfind('\\')), made);
      ok = mz_zip_reader_extract_to_file(&zip, entry.index, entry.destination.c_str(), 0);
      if (!ok) {
        // Asked before the partial file goes and gives its room back.
        full = ran_out_of_room(zip, entry);
        remove_partial_file(zip, entry.destination);
      }
    }
    if (!ok) {
      mz_zip_archive_file_stat stat;
      mz_zip_reader_file_stat(&zip, entry.index, &stat);
      mz_zip_reader_end(&zip);
      // No other archive could fit either: the player must make room first.
      if (full) {
        report(kDiskFullLine, stat.m_filename);
        fail_with_details(kDiskFull, drive_of_app_dir(app_dir).c_str());
      }
      report(kEntryNotExtracted, stat.m_filename);
      extraction.ok = false;
      return extraction;
    }
    ++extraction.written;
  }
  return extraction;
}

// On the disk before the extraction counts as done: NTFS journals names and
// sizes, not data. All after the archive, when the system has written much of
// them already, costs a fraction of a flush after each file.
static bool flush_extracted_files(mz_zip_archive& zip, const std::vector<TakenEntry>& taken, std::size_t written) {
  for (std::size_t i = 0; i < written; ++i) {
    if (!flush_to_disk(taken[i].destination)) {
      mz_zip_archive_file_stat stat;
      mz_zip_reader_file_stat(&zip, taken[i].index, &stat);
      report(kEntryNotExtracted, stat.m_filename);
      return false;
    }
  }
  return true;
}

bool extract_app(const std::string& ipa_path, const std::string& app_dir,
                 const std::function<void(const std::vector<TakenEntry>&)>& before_first_write) {
  mz_zip_archive zip;
  std::memset(&zip, 0, sizeof zip);
  if (!mz_zip_reader_init_file(&zip, ipa_path.c_str(), 0)) {
    report(kNotAZip, ipa_path.c_str());
    return false;
  }
  const std::vector<TakenEntry> taken = taken_entries(zip, app_dir);
  const Extraction extraction = extract_entries(zip, taken, app_dir, before_first_write);
  if (!extraction.ok) return false;
  const bool flushed = flush_extracted_files(zip, taken, extraction.written);
  mz_zip_reader_end(&zip);
  if (extraction.written == 0) {
    report(kNoAppInIpa, ipa_path.c_str());
    return false;
  }
  if (!flushed) return false;
  report(kExtracted, static_cast<unsigned>(extraction.written));
  return true;
}

bool extract_app(const std::string& ipa_path, const std::string& app_dir) {
  return extract_app(ipa_path, app_dir, [](const std::vector<TakenEntry>&) {});
}

// Without the marker a cut-off extraction could not be told from a whole one,
// so no file is written unless the marker is on the disk; nor under a stamp
// that would vouch for the old game beside half a folder.
static SetAsideStamp mark_extraction_and_set_stamp_aside(const Workspace& ws) {
  if (!mark_extraction(ws)) {
    const DWORD error = GetLastError();
    report(kCannotWriteMarker, extraction_marker_path(ws).c_str());
    if (is_disk_full_error(error)) fail_with_details(kDiskFull, drive_of_app_dir(ws.app_dir).c_str());
    fail_with_details(kExtractFailed);
  }
  const SetAsideStamp stamp = set_stamp_aside(ws);
  if (!stamp.removed) fail_with_details(kExtractFailed);
  return stamp;
}

GameData acquire_game_data(const Workspace& ws) {
  report(kStep1Header);
  if (extraction_marked(ws)) {
    report(kExtractingAgain);
  } else if (path_exists(ws.game_binary)) {
    report(kUsingExistingApp);
    return {};
  }
  const std::vector<std::string> candidates = list_files(base_dir + "\\*.ipa");
  if (candidates.empty()) {
    fail_with_details(kNoIpa);
  }
  // Begun once a step, before the first file of the first archive that has one.
  std::optional<SetAsideStamp> stamp;
  for (const std::string& ipa : candidates) {
    report(kExtracting, ipa.c_str());
    if (extract_app(ipa, ws.app_dir, [&](const std::vector<TakenEntry>& taken) {
          // Before the first file: the folder's path and the drive's room,
          // known from the archive's directory.
          PathNeeds paths = build_path_needs(ws, base_dir);
          // A vorn.app left by a full disk or a cut-off extraction is written
          // over in place, file by file.
          const bool app_there = path_exists(ws.app_dir);
          std::vector<ExtractedFile> files;
          for (const TakenEntry& entry : taken) {
            need_extracted_file(paths, entry.destination, base_dir);
            if (entry.plausible) files.push_back({entry.size, app_there ? file_size(entry.destination) : 0});
          }
          require_paths_fit(paths, base_dir);
          require_room_to_extract(ws, files);
          if (!stamp) stamp = mark_extraction_and_set_stamp_aside(ws);
        })) {
      unmark_extraction(ws);
      return {*stamp};
    }
  }
  fail_with_details(kExtractFailed);
}
