#pragma once

// Whether the install folder can take a build at all, found out before the
// build writes anything: each failure is its one box, with no log, and exit code 1.
// A path too long for the build's own files and the kit's comes first (with
// it no probe could be made), then a folder that refuses a new file.
void require_buildable_install_folder();
