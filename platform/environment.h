#pragma once
// The process's environment, read in UTF-16: under Wine the narrow calls cut a
// UTF-8 value short.
#include <string>
#include <vector>

// The process's variables as "NAME=value" entries, in the order of its block;
// none when the block cannot be read.
std::vector<std::wstring> environment_entries();

// The name of an entry: the text before its first "=" after the first
// character, since the entries of the drives' current folders begin with one
// ("=C:=C:\Games" is named "=C:").
std::wstring entry_name(const std::wstring& entry);

// Whether two variable names are one name, compared as Windows compares them:
// ordinally, without regard to case.
bool same_variable_name(const std::wstring& a, const std::wstring& b);

// The block that CreateProcess takes with CREATE_UNICODE_ENVIRONMENT: each entry
// with its null, then one more null. Empty for no entries.
std::wstring environment_block(const std::vector<std::wstring>& entries);

// A variable's value in UTF-8, read in UTF-16; empty when it is not set.
std::string variable_value(const std::string& name);

// Sets a variable of the process to a UTF-8 value, through UTF-16; the result
// is not examined.
void set_variable(const std::string& name, const std::string& value);
