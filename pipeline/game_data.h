#pragma once
#include <miniz.h>

#include <functional>
#include <string>
#include <vector>

#include "pipeline/stamp.h"
#include "pipeline/workspace.h"

// Archive entries under this prefix make up the application folder.
inline constexpr const char* kAppPrefix = "Payload/vorn.app/";

// What step 1 leaves for the steps after it.
struct GameData {
  SetAsideStamp stamp;  // set aside while vorn.app was extracted; written back once step 2 accepts the game
};

// Step 1: reuses vorn.app when the game's executable is there and no extraction
// was left unfinished, otherwise extracts it from the first .ipa next to the
// launcher that yields it, each file on the disk before the extraction counts as done.
GameData acquire_game_data(const Workspace& ws);

// A file under kAppPrefix that the archive's directory lists and step 1 takes.
struct TakenEntry {
  mz_uint index = 0;
  std::string destination;
  mz_uint64 size = 0;  // uncompressed, as the directory declares it
  bool plausible = false;  // entry_sizes_plausible: a file that is not is never begun
};

// Writes every file under kAppPrefix of one archive into app_dir and makes sure
// they are on the disk; true when at least one file was written and none failed.
// before_first_write runs once, just before the archive's first file is begun,
// with every file the archive's directory lists for app_dir. A file that the
// disk has no room for ends the build with the box that says the disk is full.
bool extract_app(const std::string& ipa_path, const std::string& app_dir,
                 const std::function<void(const std::vector<TakenEntry>&)>& before_first_write);
bool extract_app(const std::string& ipa_path, const std::string& app_dir);

// Where an entry of the archive is written, or "" when it is not taken: outside
// the prefix, or with a ".." segment that would lead out of app_dir.
std::string entry_destination(const std::string& entry_name, const std::string& app_dir);

// Whether the entry's declared sizes are ones its data can really have: deflate
// cannot expand more than 1032 to 1, and stored data keeps its size.
bool entry_sizes_plausible(const mz_zip_archive_file_stat& stat);
