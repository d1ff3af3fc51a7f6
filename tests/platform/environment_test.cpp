// The process's environment as entries and as the block a child is given.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "platform/environment.h"

TEST(EnvironmentEntries, HoldAValueOfManyByteLettersWhole) {
  const std::wstring value = L"J\u00fcrgen \u03a9 \u4e2d\U0001F600";
  SetEnvironmentVariableW(L"VORN_TEST_LETTERS", value.c_str());
  const std::vector<std::wstring> entries = environment_entries();
  SetEnvironmentVariableW(L"VORN_TEST_LETTERS", nullptr);
  EXPECT_NE(std::find(entries.begin(), entries.end(), L"VORN_TEST_LETTERS=" + value), entries.end());
}

TEST(EntryName, IsTheTextBeforeTheFirstEqualsSignAfterTheFirstCharacter) {
  const struct {
    const wchar_t* entry;
    const wchar_t* name;
  } cases[] = {
      {L"PATH=C:\\a;C:\\b", L"PATH"},
      {L"EMPTY=", L"EMPTY"},
      {L"X=a=b", L"X"},
      {L"=C:=C:\\Games", L"=C:"},
      {L"=ExitCode=00000000", L"=ExitCode"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_name(c.entry), c.name) << testing::PrintToString(std::wstring(c.entry));
}

TEST(SameVariableName, IgnoresCaseAndNothingElse) {
  EXPECT_TRUE(same_variable_name(L"cplus_include_path", L"CPLUS_INCLUDE_PATH"));
  EXPECT_TRUE(same_variable_name(L"Path", L"PATH"));
  EXPECT_TRUE(same_variable_name(L"\u00fc", L"\u00dc"));
  EXPECT_FALSE(same_variable_name(L"CPATH", L"CPATH "));
  EXPECT_FALSE(same_variable_name(L"CPATH", L"CPATHS"));
  EXPECT_FALSE(same_variable_name(L"LANG", L"LANGUAGE"));
}

TEST(EnvironmentBlock, EndsEachEntryAndTheBlockWithANull) {
  const std::wstring block = environment_block({L"A=1", L"=C:=C:\\x", L"B="});
  EXPECT_EQ(block, std::wstring(L"A=1\0=C:=C:\\x\0B=\0\0", 17));
  EXPECT_EQ(environment_block({}), L"");
}

TEST(VariableValue, IsReadWholeInUtf8HoweverLongAndEmptyWhenNotSet) {
  // Up to near the most a variable may hold: 32,767 UTF-16 characters with the null.
  for (const std::size_t repeat : {1u, 200u, 2978u}) {
    std::string value;
    for (std::size_t i = 0; i < repeat; ++i) value += "J\xC3\xBCrgen \xCE\xA9\xE4\xB8\xAD;";
    set_variable("VORN_TEST_VALUE", value);
    EXPECT_EQ(variable_value("VORN_TEST_VALUE"), value) << repeat;
    EXPECT_EQ(variable_value("vorn_test_value"), value) << "in any case";
  }
  SetEnvironmentVariableW(L"VORN_TEST_VALUE", nullptr);
  EXPECT_EQ(variable_value("VORN_TEST_VALUE"), "");
}
