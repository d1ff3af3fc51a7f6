#pragma once
// .ipa fixtures written with miniz's ZIP writer.
#include <string>
#include <vector>

struct IpaEntry {
  std::string name;  // as stored in the archive; a name ending in '/' is a folder entry
  std::string data;
  bool stored = false;  // store instead of deflate
};

// Writes the archive; false when miniz could not.
bool write_ipa(const std::string& path, const std::vector<IpaEntry>& entries);

// The entries of a valid game: Payload/vorn.app/vorn (the supported bytes),
// Info.plist, Sub/x.png and the folder entries, plus iTunesMetadata.plist outside Payload.
std::vector<IpaEntry> game_entries();
