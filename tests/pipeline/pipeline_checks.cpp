#include "tests/pipeline/pipeline_checks.h"

#include <windows.h>

#include <cstdio>

#include "pipeline/parallel_compile.h"
#include "pipeline/tool_runner.h"

int compilers_here() { return compilers_for(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)); }

static bool has_arg(const ToolStart& start, const std::string& arg) {
  for (const std::string& a : start.args) {
    if (a == arg) return true;
  }
  return false;
}

static std::string arg_after(const ToolStart& start, const std::string& option) {
  for (std::size_t i = 0; i + 1 < start.args.size(); ++i) {
    if (start.args[i] == option) return start.args[i + 1];
  }
  return "";
}

std::vector<ToolStart> compile_starts(const std::string& base) {
  std::vector<ToolStart> found;
  for (const ToolStart& start : tool_starts(base)) {
    if (has_arg(start, "-c")) found.push_back(start);
  }
  return found;
}

std::vector<ToolStart> starts_of(const std::string& base, const std::string& tool) {
  std::vector<ToolStart> found;
  for (const ToolStart& start : tool_starts(base)) {
    if (start.tool == tool) found.push_back(start);
  }
  return found;
}

ToolStart link_start(const std::string& base) {
  for (const ToolStart& start : starts_of(base, "g++.exe")) {
    const std::string output = arg_after(start, "-o");
    if (output == base + "\\vorn.exe" || output == "vorn.exe") return start;
  }
  return {};
}

std::size_t longest_link_line_without_file(const std::string& base) {
  const std::size_t driver_folder = utf16_length(base + "\\toolchain\\gcc\\bin") + 2;
  return 32766 - 2 * (1483 + 8 * driver_folder) - 260;
}

std::string compiled_source(const ToolStart& start) { return arg_after(start, "-c"); }

bool every_tool_ended(const std::string& base) {
  int running = 0;
  for (int event : tool_events(base)) running += event;
  return running == 0;
}

void add_runtime_sources(const std::string& base, const std::string& prefix, int count, std::size_t bytes) {
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "%03d.cpp", i);
    write_bytes(base + "\\recomp\\runtime\\" + prefix + name, std::string(bytes, 'r'));
  }
}
