#include "pipeline/game_data.h"

#include <windows.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "launcher/install_folder.h"
#include "launcher/messages.h"
#include "launcher/report.h"
#include "pipeline/extraction_marker.h"
#include "pipeline/stamp.h"
#include "platform/files.h"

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

// A file that one archive gave.
struct WrittenFile {
  std::string destination;
  std::string entry_name;  // as the archive names it
};

// What one archive gave.
struct Extraction {
  bool ok = true;                   // no file under the prefix failed
  std::vector<WrittenFile> files;   // in the order written
};

static Extraction extract_entries(mz_zip_archive& zip, const std::string& app_dir,
                                  const std::function<void()>& before_first_write) {
  Extraction extraction;
  const mz_uint entries = mz_zip_reader_get_num_files(&zip);
  for (mz_uint index = 0; index < entries; ++index) {
    mz_zip_archive_file_stat stat;
    if (!mz_zip_reader_file_stat(&zip, index, &stat)) continue;
    if (stat.m_is_directory) continue;
    const std::string destination = entry_destination(stat.m_filename, app_dir);
    if (destination.empty()) continue;
    bool ok = false;
    if (entry_sizes_plausible(stat)) {
      if (extraction.files.empty()) before_first_write();
      make_dirs(destination.substr(0, destination.rfind('\\')));
      ok = mz_zip_reader_extract_to_file(&zip, index, destination.c_str(), 0);
      if (!ok) remove_partial_file(zip, destination);
    }
    if (!ok) {
      mz_zip_reader_end(&zip);
      report(kEntryNotExtracted, stat.m_filename);
      extraction.ok = false;
      return extraction;
    }
    extraction.files.push_back({destination, stat.m_filename});
  }
  mz_zip_reader_end(&zip);
  return extraction;
}

// On the disk before the extraction counts as done: NTFS journals names and
// sizes, not data. All after the archive, when the system has written much of
// them already, costs a fraction of a flush after each file.
static bool flush_extracted_files(const Extraction& extraction) {
  for (const WrittenFile& file : extraction.files) {
    if (!flush_to_disk(file.destination)) {
      report(kEntryNotExtracted, file.entry_name.c_str());
      return false;
    }
  }
  return true;
}

bool extract_app(const std::string& ipa_path, const std::string& app_dir,
                 const std::function<void()>& before_first_write) {
  mz_zip_archive zip;
  std::memset(&zip, 0, sizeof zip);
  if (!mz_zip_reader_init_file(&zip, ipa_path.c_str(), 0)) {
    report(kNotAZip, ipa_path.c_str());
    return false;
  }
  const Extraction extraction = extract_entries(zip, app_dir, before_first_write);
  if (!extraction.ok) return false;
  if (extraction.files.empty()) {
    report(kNoAppInIpa, ipa_path.c_str());
    return false;
  }
  if (!flush_extracted_files(extraction)) return false;
  report(kExtracted, static_cast<unsigned>(extraction.files.size()));
  return true;
}

bool extract_app(const std::string& ipa_path, const std::string& app_dir) {
  return extract_app(ipa_path, app_dir, [] {});
}

// Without the marker a cut-off extraction could not be told from a whole one,
// so no file is written unless the marker is on the disk; nor under a stamp
// that would vouch for the old game beside half a folder.
static SetAsideStamp mark_extraction_and_set_stamp_aside(const Workspace& ws) {
  if (!mark_extraction(ws)) {
    report(kCannotWriteMarker, extraction_marker_path(ws).c_str());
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
    if (extract_app(ipa, ws.app_dir, [&] {
          if (!stamp) stamp = mark_extraction_and_set_stamp_aside(ws);
        })) {
      unmark_extraction(ws);
      return {*stamp};
    }
  }
  fail_with_details(kExtractFailed);
}
