#pragma once
#include <string>

#include "pipeline/workspace.h"

// build\stamp.txt: one line, the launcher's version, a blank and the supported
// game's digest. Beside vorn.exe and the game's executable it sends every start
// down the fast path, so it may only stand over a build that is whole.

std::string stamp_path(const Workspace& ws);

// The 44 characters a current stamp begins with: version, blank, digest.
std::string stamp_prefix();

// Whether a stamp's content marks a build of this launcher and game; whatever
// follows the prefix is ignored.
bool stamp_is_current(const std::string& content);

// Whether the stamp on the disk is current (a missing one is not).
bool stamp_file_is_current(const Workspace& ws);

// Writes the stamp, the prefix and a line end, once vorn.exe's data is on the
// disk, and makes sure the stamp is on the disk too. A vorn.exe that cannot be
// flushed gets no stamp, after a line that says so, and a stamp that cannot be
// written is not left half: the next start only builds again.
void write_stamp(const Workspace& ws);

// Deletes the stamp, waiting a moment while something holds it; true when no
// stamp is left that could vouch for anything (a folder in its place cannot).
// A stamp that stays would vouch for whatever the step writes next: false after
// the line "  cannot remove <path>", and the step ends with its own failure.
bool remove_stamp(const Workspace& ws);

// A stamp taken away while vorn.app is extracted: beside vorn.exe and the game's
// executable it would send the next start down the fast path, which never looks
// at the extraction marker, into half a folder.
struct SetAsideStamp {
  bool was_current = false;  // the stamp vouched for the vorn.exe beside it
  bool removed = true;       // as remove_stamp tells
};

SetAsideStamp set_stamp_aside(const Workspace& ws);

// Writes a stamp that was current back, once vorn.app is whole again and its
// game's executable accepted, so that the old game still starts when a later
// step fails.
void write_stamp_back(const Workspace& ws, const SetAsideStamp& stamp);
