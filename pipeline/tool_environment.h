#pragma once
// What of the player's environment the tools of the build may not see.
#include <string>
#include <vector>

// The variables by which GCC and binutils take folders, files or settings from
// outside their command lines (docs/windows.md names each with its manual page):
// GCC's own, then those of ld.
inline constexpr const wchar_t* kCompilerVariables[] = {
    L"LANG", L"LC_CTYPE", L"LC_MESSAGES", L"LC_ALL", L"TMPDIR", L"GCC_COMPARE_DEBUG", L"GCC_EXEC_PREFIX",
    L"COMPILER_PATH", L"LIBRARY_PATH", L"CPATH", L"C_INCLUDE_PATH", L"CPLUS_INCLUDE_PATH", L"OBJC_INCLUDE_PATH",
    L"DEPENDENCIES_OUTPUT", L"SUNPRO_DEPENDENCIES", L"SOURCE_DATE_EPOCH", L"GCC_EXTRA_DIAGNOSTIC_OUTPUT",
    L"GNUTARGET", L"LDEMULATION", L"COLLECT_NO_DEMANGLE",
};

// Whether a variable's name is one of kCompilerVariables, without regard to case.
bool is_compiler_variable(const std::wstring& name);

// The "NAME=value" entries of an environment less those of kCompilerVariables,
// the others whole and in their order.
std::vector<std::wstring> without_compiler_variables(const std::vector<std::wstring>& entries);
