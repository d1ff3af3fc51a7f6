// What of the player's environment the tools of the build see: everything but
// GCC's variables, and the game afterwards everything.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>

#include "pipeline/tool_environment.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

std::string narrow(const wchar_t* ascii) {
  std::string text;
  for (; *ascii; ++ascii) text += static_cast<char>(*ascii);
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=', 1)); }

// Whether the entry is one of GCC's variables, by the test's own reading of the list.
bool is_gcc_entry(const std::string& entry) {
  for (const wchar_t* variable : kCompilerVariables) {
    if (lower(name_of(entry)) == lower(narrow(variable))) return true;
  }
  return false;
}

// The value of a variable among entries, its name in any case; "(none)" when it is missing.
std::string value_in(const std::vector<std::string>& entries, const std::string& name) {
  for (const std::string& entry : entries) {
    if (lower(name_of(entry)) == lower(name)) return entry.substr(name_of(entry).size() + 1);
  }
  return "(none)";
}

std::string own_value(const std::string& name) {
  std::string value;
  return harness_read_variable(harness_wide(name).c_str(), value) ? value : "(none)";
}

}  // namespace

TEST(WithoutCompilerVariables, TakesOutEachOfGccsVariablesInAnyCaseAndKeepsTheRestInOrder) {
  std::vector<std::wstring> entries = {L"=C:=C:\\Games", L"ALLUSERSPROFILE=C:\\ProgramData"};
  for (const wchar_t* variable : kCompilerVariables) {
    const std::wstring name = variable;
    std::wstring mixed = name;
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<wchar_t>(std::towlower(mixed[i]));
    entries.push_back(name + L"=C:\\Other GCC");
    entries.push_back(mixed + L"=C:\\Other GCC=2");
  }
  // Names that only begin, end or hold one of them, and Windows' own.
  const std::vector<std::wstring> kept = {L"=C:=C:\\Games",      L"ALLUSERSPROFILE=C:\\ProgramData",
                                          L"LANGUAGE=de",        L"CPATHS=x",
                                          L"MY_LIBRARY_PATH=x",  L"PATH=C:\\Vorn\\toolchain\\gcc\\bin;C:\\Windows",
                                          L"SystemRoot=C:\\Windows", L"TEMP=C:\\Users\\J\u00fcrgen\\Temp",
                                          L"TMP=C:\\Users\\J\u00fcrgen\\Temp", L"GCC=C:\\x",
                                          L"X=CPATH=y"};
  entries.insert(entries.end(), kept.begin() + 2, kept.end());
  EXPECT_EQ(without_compiler_variables(entries), kept);
}

TEST(WithoutCompilerVariables, NamesGccsAndBinutilsVariables) {
  for (const wchar_t* name : {L"CPATH", L"C_INCLUDE_PATH", L"CPLUS_INCLUDE_PATH", L"LIBRARY_PATH", L"GCC_EXEC_PREFIX",
                              L"COMPILER_PATH", L"DEPENDENCIES_OUTPUT", L"SUNPRO_DEPENDENCIES", L"TMPDIR",
                              L"GNUTARGET", L"LDEMULATION"}) {
    EXPECT_TRUE(is_compiler_variable(name)) << narrow(name);
  }
  for (const wchar_t* name : {L"PATH", L"TMP", L"TEMP", L"SystemRoot", L"windir", L"PATHEXT", L"COMSPEC"}) {
    EXPECT_FALSE(is_compiler_variable(name)) << narrow(name);
  }
}

TEST(ToolEnvironment, NoToolSeesGccsVariablesAndTheGameGetsTheWholeEnvironment) {
  const std::string base = make_install_folder("tool environment J\xC3\xBCrgen");
  place_game_binary(base);
  std::vector<std::pair<std::string, std::string>> variables;
  bool lower_case = false;
  for (const wchar_t* variable : kCompilerVariables) {
    // Windows takes a variable's name in any case, and so does GCC there.
    const std::string name = lower_case ? lower(narrow(variable)) : narrow(variable);
    variables.push_back({name, "C:\\Other GCC \xC3\xBC\\" + name});
    lower_case = !lower_case;
  }
  variables.push_back({"VORN_PLAYER_SETTING", "J\xC3\xBCrgen = \xCE\xA9"});
  const PlayerVariables set(variables);
  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 0) << run.screen << run.box_text;

  const GameStart game = wait_for_game(base);
  ASSERT_TRUE(game.started);
  for (const auto& [name, value] : variables) EXPECT_EQ(value_in(game.environment, name), value) << name;
  EXPECT_EQ(value_in(game.environment, "PATH").rfind(base + "\\toolchain\\gcc\\bin;", 0), 0u);

  // Each tool: the game's environment (the launcher's, with the compilers on
  // PATH) less GCC's variables, every other entry whole and in its place.
  std::vector<std::string> expected;
  std::copy_if(game.environment.begin(), game.environment.end(), std::back_inserter(expected),
               [](const std::string& entry) { return !is_gcc_entry(entry); });
  const std::vector<ToolStart> starts = tool_starts(base);
  ASSERT_EQ(starts.size(), 2u + 10u + 2u);
  for (const ToolStart& start : starts) {
    EXPECT_EQ(start.environment, expected) << start.tool << " " << testing::PrintToString(start.args);
    for (const char* name : {"SystemRoot", "TMP", "TEMP", "VORN_PLAYER_SETTING"}) {
      EXPECT_EQ(value_in(start.environment, name), name == std::string("VORN_PLAYER_SETTING")
                                                       ? "J\xC3\xBCrgen = \xCE\xA9"
                                                       : own_value(name))
          << start.tool << " " << name;
    }
  }
}
