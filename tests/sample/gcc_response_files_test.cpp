// How the toolchain's stand-ins read "@file" arguments: as GCC's libiberty reads
// them on Windows. The cases without CR or Ctrl+Z (the Windows C runtime's text
// mode) were checked against the MinGW-w64 gcc 12 driver, whose errors name each
// argument it got; Debian's MinGW-w64 gcc 14 reads them the same, a line end inside
// quotes or after a backslash too (both keep it in the argument).
#include "sample/toolchain/gcc_response_files.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct FileCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> args;
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class GccFileArguments : public testing::TestWithParam<FileCase> {};

TEST_P(GccFileArguments, AreWhatGccReads) { EXPECT_EQ(gcc_file_arguments(GetParam().bytes), GetParam().args); }

INSTANTIATE_TEST_SUITE_P(
    Rules, GccFileArguments,
    testing::Values(
        FileCase{"empty", "", {}},
        FileCase{"white_space_only", " \t\r\n\v\f\n", {}},
        FileCase{"split_at_any_white_space", "a b\tc\nd\r\ne\vf\fg", {"a", "b", "c", "d", "e", "f", "g"}},
        FileCase{"runs_of_white_space_and_ends", "\n  a  \n\n b \n", {"a", "b"}},
        FileCase{"windows_path_as_it_stands_loses_its_backslashes", "C:\\Games\\Vorn\\build\\obj\\a.o",
                 {"C:GamesVornbuildobja.o"}},
        FileCase{"escaped_backslashes_stay", "build\\\\obj\\\\a.o", {"build\\obj\\a.o"}},
        FileCase{"escaped_blank_joins", "a\\ b.o c", {"a b.o", "c"}},
        FileCase{"double_quotes_group_and_go", "\"a b\" \"\"x\"y\"", {"a b", "xy"}},
        FileCase{"single_quotes_group_and_go", "'a \"b' c", {"a \"b", "c"}},
        FileCase{"backslash_escapes_inside_double_quotes_too", "\"d q\\z\" \"d\\\"q\" \"e\\\\f\"",
                 {"d qz", "d\"q", "e\\f"}},
        FileCase{"backslash_escapes_inside_single_quotes_too", "'s\\q' 'x\\'y'", {"sq", "x'y"}},
        FileCase{"empty_quotes_are_an_empty_argument", "a \"\" ''", {"a", "", ""}},
        FileCase{"quote_left_open_runs_to_the_end", "\"a b\nc", {"a b\nc"}},
        FileCase{"text_mode_drops_cr_before_lf_inside_quotes", "\"a\r\nb\"", {"a\nb"}},
        FileCase{"a_lone_cr_stays_inside_quotes", "\"a\rb\"", {"a\rb"}},
        FileCase{"ctrl_z_ends_the_file", "a b\x1a c", {"a", "b"}},
        FileCase{"a_zero_byte_ends_the_text", std::string("a b\0c d", 7), {"a", "b"}},
        FileCase{"utf8_bytes_pass_unchanged", "Vorn\xC3\xBC.o", {"Vorn\xC3\xBC.o"}},
        FileCase{"a_trailing_backslash_is_dropped", "a\\", {"a"}}));

// A file system of response files for expand_response_files.
ReadResponseFile files(const std::map<std::string, std::string>& contents, const std::string& folder = "") {
  return [contents, folder](const std::string& name, std::string& bytes) {
    if (name == folder) return ResponseFileRead::folder;
    const auto found = contents.find(name);
    if (found == contents.end()) return ResponseFileRead::unreadable;
    bytes = found->second;
    return ResponseFileRead::read;
  };
}

using Args = std::vector<std::string>;

TEST(ExpandResponseFiles, PutsTheFilesArgumentsInItsPlace) {
  const ResponseFileExpansion got =
      expand_response_files({"-o", "out.exe", "@objs.rsp", "-lm"}, files({{"objs.rsp", "a.o\nb\\ c.o\n"}}));
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.args, (Args{"-o", "out.exe", "a.o", "b c.o", "-lm"}));
}

TEST(ExpandResponseFiles, AFileThatCannotBeReadStaysAsItIs) {
  EXPECT_EQ(expand_response_files({"@missing.rsp", "x"}, files({})).args, (Args{"@missing.rsp", "x"}));
}

TEST(ExpandResponseFiles, NestedFilesExpandTooAndAnEmptyFileGivesNothing) {
  const ResponseFileExpansion got = expand_response_files(
      {"@outer", "z"}, files({{"outer", "a @inner d @empty e"}, {"inner", "b @missing c"}, {"empty", " \n"}}));
  EXPECT_EQ(got.args, (Args{"a", "b", "@missing", "c", "d", "e", "z"}));
}

TEST(ExpandResponseFiles, AnAtAloneOrInsideAnArgumentIsNoFile) {
  EXPECT_EQ(expand_response_files({"@", "a@b"}, files({{"", "x"}, {"b", "y"}})).args, (Args{"@", "a@b"}));
}

TEST(ExpandResponseFiles, AFolderStopsGcc) {
  EXPECT_EQ(expand_response_files({"@objs", "x"}, files({}, "objs")).error, "@-file refers to a directory");
}

TEST(ExpandResponseFiles, AFileThatNamesItselfStopsAtTheLimit) {
  EXPECT_EQ(expand_response_files({"@self"}, files({{"self", "@self"}})).error, "too many @-files encountered");
  // 1,999 files in all are still read.
  std::map<std::string, std::string> chain;
  for (int i = 0; i < 1998; ++i) chain["f" + std::to_string(i)] = "@f" + std::to_string(i + 1);
  chain["f1998"] = "end";
  const ResponseFileExpansion got = expand_response_files({"@f0"}, files(chain));
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.args, (Args{"end"}));
}

}  // namespace
