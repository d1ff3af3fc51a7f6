#include "pipeline/tool_environment.h"

#include "platform/environment.h"

bool is_compiler_variable(const std::wstring& name) {
  for (const wchar_t* variable : kCompilerVariables) {
    if (same_variable_name(name, variable)) return true;
  }
  return false;
}

std::vector<std::wstring> without_compiler_variables(const std::vector<std::wstring>& entries) {
  std::vector<std::wstring> kept;
  for (const std::wstring& entry : entries) {
    if (!is_compiler_variable(entry_name(entry))) kept.push_back(entry);
  }
  return kept;
}
