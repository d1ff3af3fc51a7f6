#pragma once
// Small text and file helpers shared by the harness programs and the tests.
#include <string>
#include <vector>

std::vector<std::string> harness_split(const std::string& text, char separator);
// \n \r \t \\ and \xHH escapes of the tool script.
std::string harness_unescape(const std::string& text);
// Written in binary mode; false when the file cannot be created.
bool harness_write_file(const std::string& path, const std::string& bytes);
// An environment variable as UTF-8, false when it is not set. Read in UTF-16,
// since Wine's GetEnvironmentVariableA cuts a value with multi-byte letters
// short by the number of extra bytes.
bool harness_read_variable(const wchar_t* name, std::string& value);
// The PATH variable, as harness_read_variable reads it.
bool harness_read_path(std::string& value);
// The program's own path and its current folder as UTF-8, whole: read in
// UTF-16, since a path of fewer than MAX_PATH characters may take more bytes.
std::string harness_module_path();
std::string harness_current_folder();
// The process's environment in UTF-8, read in UTF-16, as one line: its
// "NAME=value" entries in their order, escaped, tab between them.
std::string harness_environment_text();
// The entries of such a line.
std::vector<std::string> harness_environment_entries(const std::string& text);
// A UTF-8 text in UTF-16.
std::wstring harness_wide(const std::string& text);
