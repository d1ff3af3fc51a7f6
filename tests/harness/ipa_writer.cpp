#include "tests/harness/ipa_writer.h"

#include <miniz.h>

#include <cstring>

#include "tests/harness/harness.h"

bool write_ipa(const std::string& path, const std::vector<IpaEntry>& entries) {
  mz_zip_archive zip;
  std::memset(&zip, 0, sizeof zip);
  if (!mz_zip_writer_init_file(&zip, path.c_str(), 0)) return false;
  bool ok = true;
  for (const IpaEntry& entry : entries) {
    const mz_uint level = entry.stored ? MZ_NO_COMPRESSION : MZ_DEFAULT_LEVEL;
    ok = ok && mz_zip_writer_add_mem(&zip, entry.name.c_str(), entry.data.data(), entry.data.size(), level);
  }
  ok = mz_zip_writer_finalize_archive(&zip) && ok;
  mz_zip_writer_end(&zip);
  return ok;
}

std::vector<IpaEntry> game_entries() {
  return {
      {"iTunesMetadata.plist", "<plist>metadata</plist>\n"},
      {"Payload/", ""},
      {"Payload/vorn.app/", ""},
      {"Payload/vorn.app/Info.plist", "<plist>info</plist>\n"},
      {"Payload/vorn.app/vorn", supported_game_binary()},
      {"Payload/vorn.app/Sub/", ""},
      {"Payload/vorn.app/Sub/x.png", std::string(5000, 'P'), true},
  };
}
