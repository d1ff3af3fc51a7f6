#pragma once
#include <string>

#include "pipeline/workspace.h"

// build\extracting.txt: present from just before step 1 writes the first file
// into vorn.app until an extraction has succeeded. While it is there, vorn.app
// may be half a folder, so step 1 does not reuse it.
std::string extraction_marker_path(const Workspace& ws);

bool extraction_marked(const Workspace& ws);

// Writes the marker and makes sure it is on the disk before the caller goes
// on; false when it could not be written.
bool mark_extraction(const Workspace& ws);

// Removes the marker; one that cannot be removed only means another extraction
// on the next build run.
void unmark_extraction(const Workspace& ws);
