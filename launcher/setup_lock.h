#pragma once
#include <string>

// One build per install folder at a time. Taken on the build path only, and
// held until the launcher ends: the system lets go of it with the process,
// however that ends, so a launcher that died never blocks a later start.

// The name of the install folder's lock: the same for every spelling of the
// folder that differs only in letter case, since Windows paths do not tell
// letter case apart, and free of backslashes, which kernel object names reserve.
std::string setup_lock_name(const std::string& base);

// Takes the lock of base; false when another start of the launcher holds it.
bool take_setup_lock(const std::string& base);

// For a later start: the console that this start, the lock's holder, shows.
void publish_setup_console(const std::string& base);

// Brings the running setup of base to the front: its box when it shows one,
// otherwise its console. Does nothing when neither can be found.
void show_running_setup(const std::string& base);
