#pragma once
// The host under Wine, for what only the host can do: mount a folder
// read-only or on a small file system, name a file by its host path.
#include <string>

// The host's name of a Windows path under Wine; empty when there is none.
std::string host_path(const std::string& windows_path);
// The Windows name of a host path under Wine; empty when there is none.
std::string windows_path(const std::string& host_path);
// Starts script with the host's /bin/sh -c. A host program started by a
// Windows one runs detached under Wine, with no handle to wait on: false only
// when it could not start. Quote inside script with single quotes only.
bool start_on_host(const std::string& script);
// Runs script with the host's /bin/sh -c and waits for its end (30 s at most):
// its exit code, -1 when it could not start or did not end. Quote inside
// script with single quotes only.
int run_on_host(const std::string& script);
