#pragma once
// Helpers shared by the tests of steps 1 and 2 through the real launcher.
#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/ipa_writer.h"

// The build log from the first line that begins with `from` up to, not
// including, the first later line that begins with `to` (or to its end).
inline std::string log_section(const std::string& log, const std::string& from, const std::string& to) {
  const std::string::size_type begin = log.find(from);
  if (begin == std::string::npos) return "";
  const std::string::size_type end = log.find("\n" + to, begin);
  return log.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

inline std::string step1_log(const std::string& base) {
  return log_section(build_log(base), "Step 1/5", "Step 2/5");
}

inline std::string step2_log(const std::string& base) {
  return log_section(build_log(base), "Step 2/5", "Step 3/5");
}

// The line "  extracting <full path>\n".
inline std::string extracting_line(const std::string& ipa) { return "  extracting " + ipa + "\n"; }

// The game's entries with the data of one file replaced (or added).
inline std::vector<IpaEntry> game_entries_with(const std::string& name, const std::string& data) {
  std::vector<IpaEntry> entries = game_entries();
  for (IpaEntry& entry : entries) {
    if (entry.name == name) {
      entry.data = data;
      return entries;
    }
  }
  entries.push_back({name, data});
  return entries;
}

// The bytes of an archive that miniz's writer makes of the entries.
inline std::string ipa_bytes(const std::vector<IpaEntry>& entries) {
  const std::string scratch = harness_bin_dir() + "\\scratch-" + std::to_string(_getpid()) + ".ipa";
  EXPECT_TRUE(write_ipa(scratch, entries)) << "miniz could not write " << scratch;
  std::string bytes = read_bytes(scratch);
  DeleteFileA(scratch.c_str());
  return bytes;
}
