#pragma once

// Whether the install folder can take a build at all, found out before the
// build writes anything: a failure is its one box, with no log, and exit code 1.
void require_buildable_install_folder();
