#pragma once
// Small text and file helpers shared by the harness programs and the tests.
#include <string>
#include <vector>

std::vector<std::string> harness_split(const std::string& text, char separator);
// \n \r \t \\ and \xHH escapes of the tool script.
std::string harness_unescape(const std::string& text);
// Written in binary mode; false when the file cannot be created.
bool harness_write_file(const std::string& path, const std::string& bytes);
// The PATH variable as UTF-8, false when it is not set. Read in UTF-16, since
// Wine's GetEnvironmentVariableA cuts a value with multi-byte letters short by
// the number of extra bytes.
bool harness_read_path(std::string& value);
