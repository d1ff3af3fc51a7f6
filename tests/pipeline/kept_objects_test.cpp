// Step 4 after a start that did not finish: every object on record as finished
// and still good is kept, every other job compiles again, and the build ends as
// any build does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <set>

#include "build_settings.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/power_loss.h"
#include "tests/pipeline/pipeline_checks.h"

namespace {

using Names = std::set<std::string>;

const Names kAllObjects = {"lifted_a.o", "core.o",   "gfx.o",      "PVRTDecompress.o", "lifted_b.o",
                           "stb_vorbis_impl.o", "miniz.o", "bindings.o", "audio.o",          "import_stubs.o"};

std::string record_path(const std::string& base) { return base + "\\build\\obj\\finished_jobs.txt"; }

// The object file names of the compiles started since the journal's first-th compile.
Names compiled_since(const std::string& base, std::size_t first) {
  Names names;
  const std::vector<ToolStart> starts = compile_starts(base);
  for (std::size_t i = first; i < starts.size(); ++i) {
    const auto o = std::find(starts[i].args.begin(), starts[i].args.end(), "-o");
    if (o + 1 < starts[i].args.end()) names.insert((o + 1)->substr((o + 1)->rfind('\\') + 1));
  }
  return names;
}

std::string counter(std::size_t finished, std::size_t total) {
  char text[64];
  snprintf(text, sizeof text, "[%3zu/%zu] compiled", finished, total);
  return text;
}

std::string kept_line(std::size_t count) {
  return "  " + std::to_string(count) + " files compiled by an earlier start are kept\n";
}

// A build that ended well: the game started, the stamp written, no intermediates.
void expect_finished_build(const std::string& base, const LauncherRun& run) {
  EXPECT_EQ(run.exit_code, 0) << run.screen << run.box_text;
  EXPECT_TRUE(wait_for_game(base).started);
  EXPECT_EQ(read_bytes(base + "\\build\\stamp.txt"), std::string(kLauncherVersion) + " " + kExpectedDigest + "\r\n");
  EXPECT_FALSE(path_exists(base + "\\build\\obj"));
  EXPECT_FALSE(path_exists(base + "\\build\\gen"));
}

// Every object and the resource object on the link's command line.
void expect_all_linked(const std::string& base) {
  const ToolStart link = link_start(base);
  Names linked;
  for (const std::string& arg : link.args) {
    if (arg.size() > 2 && arg.substr(arg.size() - 2) == ".o") linked.insert(arg.substr(arg.rfind('\\') + 1));
  }
  Names expected = kAllObjects;
  expected.insert("utf8_res.o");
  EXPECT_EQ(linked, expected);
}

// The start before: every job compiles and the link fails, so every object is on record.
void build_all_but_the_link(const std::string& base) {
  set_script(base, {"g++.exe\tvorn.exe\texit=1"});
  const LauncherRun run = run_launcher(base);
  ASSERT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.box_text, failure_box(base, "linking failed."));
  ASSERT_EQ(finished_on_record(base), kAllObjects) << read_bytes(record_path(base));
  set_script(base, {});
}

// A start that keeps nothing: every job compiles, and the build ends as a first one does.
void expect_every_job_compiled(const std::string& base, const RunOptions& options = {}) {
  const std::size_t compiled_before = compile_starts(base).size();
  const LauncherRun run = run_launcher(base, options);
  EXPECT_EQ(compiled_since(base, compiled_before), kAllObjects);
  EXPECT_FALSE(on_screen(run, "earlier start are kept")) << run.screen;
  expect_all_linked(base);
  expect_finished_build(base, run);
}

void replace_in_file(const std::string& path, const std::function<void(std::string&)>& change) {
  std::string bytes = read_bytes(path);
  change(bytes);
  write_bytes(path, bytes);
}

// The same size and write time, another content: only a look at the bytes tells.
void same_size_other_bytes(const std::string& path) {
  const unsigned long long time = write_time_of(path);
  ASSERT_NE(time, 0u) << path;
  replace_in_file(path, [](std::string& bytes) { bytes[bytes.size() / 2] ^= 0x20; });
  ASSERT_TRUE(set_write_time(path, time)) << path;
  EXPECT_EQ(write_time_of(path), time) << path;
}

// The line of the record that names object, as it stands.
std::string record_line_of(const std::string& record, const std::string& object) {
  const std::string::size_type name = record.find(" " + object + "\n");
  EXPECT_NE(name, std::string::npos) << record;
  const std::string::size_type begin = record.rfind('\n', name) + 1;
  return record.substr(begin, name + object.size() + 2 - begin);
}

TEST(KeptObjects, AStartCutOffInStep4CompilesOnlyWhatWasNotOnRecordAndBuildsWhole) {
  const std::string base = make_install_folder("kept after a cut \xC3\xBC");
  place_game_binary(base);
  // core.cpp's compiler works until the power goes; the others finish before it.
  const std::string event = "kept-cut-" + std::to_string(GetCurrentProcessId());
  set_script(base, {"*\t\\runtime\\core.cpp\"\tawait=" + event});
  LauncherStart first = start_launcher(base);
  Names expected_on_record = kAllObjects;
  expected_on_record.erase("core.o");
  // Read while the launcher runs and core.cpp's compiler still holds step 4
  // open: lines that reach the file only when the step ends, or not at all
  // when the launcher is ended, are not there yet. Half the stand-in's wait
  // of 60 s at most, so that the held compiler never gives up first.
  Names on_record;
  for (int waited = 0; on_record != expected_on_record && waited < 30000; waited += 20) {
    Sleep(20);
    on_record = finished_on_record(base);
  }
  std::vector<std::string> still_compiling;
  for (const ToolStart& tool : tools_still_running(base, 0)) {
    for (const std::string& arg : tool.args) {
      if (arg.size() > 4 && arg.substr(arg.size() - 4) == ".cpp") still_compiling.push_back(arg.substr(arg.rfind('\\') + 1));
    }
  }
  end_launcher_and_tools(first, base);
  const LauncherRun cut = finish_launcher(first);
  ASSERT_EQ(on_record, expected_on_record) << "before the launcher was ended: " << read_bytes(record_path(base));
  ASSERT_EQ(still_compiling, std::vector<std::string>{"core.cpp"});
  ASSERT_FALSE(cut.box_seen) << cut.box_text;
  ASSERT_EQ(finished_on_record(base), expected_on_record);

  set_script(base, {});
  const std::size_t compiled_before = compile_starts(base).size();
  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(compiled_since(base, compiled_before), Names{"core.o"});
  expect_all_linked(base);
  expect_finished_build(base, run);
  EXPECT_TRUE(on_screen(run, kept_line(9))) << run.screen;
  EXPECT_TRUE(on_screen(run, counter(10, 10))) << run.screen;
  const std::string log = without_crlf(build_log(base));
  for (const std::string& object : expected_on_record) {
    EXPECT_NE(log.find("\n  kept build\\obj\\" + object + "\n"), std::string::npos) << object << "\n" << log;
  }
  EXPECT_EQ(log.find("kept build\\obj\\core.o"), std::string::npos) << log;
  EXPECT_NE(log.find("  10/10 compiled\n"), std::string::npos) << log;
}

TEST(KeptObjects, AfterAFailedLinkNothingIsCompiledAndTheLinkRunsAgain) {
  const std::string base = make_install_folder("kept after the link \xC3\xBC");
  place_game_binary(base);
  build_all_but_the_link(base);
  const std::size_t journal_before = tool_starts(base).size();

  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(compile_starts(base).size(), 10u) << "no compile besides the first start's";
  EXPECT_GT(tool_starts(base).size(), journal_before);
  expect_all_linked(base);
  expect_finished_build(base, run);
  // The step's header and the kept line; no count of compilers and no counter.
  EXPECT_TRUE(on_screen(run, "Step 4/5: compiling (this takes a few minutes, only on first launch)\n" + kept_line(10) +
                                 "Step 5/5: linking vorn.exe\n"))
      << run.screen;
  EXPECT_FALSE(on_screen(run, "at a time")) << run.screen;
  EXPECT_FALSE(on_screen(run, "] compiled")) << run.screen;
}

// The tools never see GCC's variables, so a start with others set compiles
// nothing again: the environment does not count for what an object holds.
TEST(KeptObjects, AfterAStartWithGccsVariablesSetOtherwiseNothingIsCompiledAgain) {
  const std::string base = make_install_folder("kept other variables \xC3\xBC");
  place_game_binary(base);
  build_all_but_the_link(base);
  const PlayerVariables set({{"CPLUS_INCLUDE_PATH", "C:\\Other GCC\\include"},
                             {"cpath", "C:\\Other GCC\\include"},
                             {"GCC_EXEC_PREFIX", "C:\\Other GCC\\"},
                             {"VORN_PLAYER_SETTING", "J\xC3\xBCrgen"}});

  const LauncherRun run = run_launcher(base);
  EXPECT_EQ(compile_starts(base).size(), 10u) << "no compile besides the first start's";
  EXPECT_TRUE(on_screen(run, kept_line(10))) << run.screen;
  expect_all_linked(base);
  expect_finished_build(base, run);
}

// One reason to compile again, on its own, after a start that compiled every job.
struct Reason {
  const char* name;
  // What changed between the two starts (it may move the install folder), and
  // the objects that must be compiled again for it.
  std::function<Names(std::string& base)> change;
  const char* tail = "";
};

void PrintTo(const Reason& reason, std::ostream* out) { *out << reason.name; }

class KeptObjectsUnless : public testing::TestWithParam<Reason> {};

TEST_P(KeptObjectsUnless, OnlyWhatTheChangeTouchedIsCompiledAgain) {
  const Reason& reason = GetParam();
  std::string base = make_install_folder(std::string("kept unless ") + reason.name + " \xC3\xBC");
  place_game_binary(base);
  // A program that the compiler drivers run, as a real toolchain has them.
  write_bytes(base + "\\toolchain\\gcc\\libexec\\gcc\\x86_64-w64-mingw32\\12\\cc1plus.exe", "cc1plus");
  write_bytes(base + "\\recomp\\third_party\\stb\\stb_vorbis.h", "/* version 1 */\n");
  build_all_but_the_link(base);
  const Names compiled_again = reason.change(base);
  const std::size_t compiled_before = compile_starts(base).size();

  RunOptions options;
  options.tail = reason.tail;
  const LauncherRun run = run_launcher(base, options);
  const Names again = compiled_since(base, compiled_before);
  EXPECT_EQ(again, compiled_again);
  expect_all_linked(base);
  expect_finished_build(base, run);
  const std::size_t kept = kAllObjects.size() - compiled_again.size();
  EXPECT_EQ(on_screen(run, kept_line(kept)), kept > 0) << run.screen;
}

std::string obj(const std::string& base, const char* object) { return base + "\\build\\obj\\" + object; }

INSTANTIATE_TEST_SUITE_P(
    Reasons, KeptObjectsUnless,
    testing::Values(
        // Every file of an include folder counts for every job: a source can be included by another.
        Reason{"a source changed",
               [](std::string& base) {
                 same_size_other_bytes(base + "\\recomp\\runtime\\gfx.cpp");
                 return kAllObjects;
               }},
        Reason{"a header changed",
               [](std::string& base) {
                 same_size_other_bytes(base + "\\recomp\\third_party\\stb\\stb_vorbis.h");
                 return kAllObjects;
               }},
        Reason{"a compiler's write time changed",
               [](std::string& base) {
                 EXPECT_TRUE(set_write_time(base + "\\toolchain\\gcc\\bin\\gcc.exe", 132000000000000000ull));
                 return kAllObjects;
               }},
        Reason{"a program the compilers run changed",
               [](std::string& base) {
                 write_bytes(base + "\\toolchain\\gcc\\libexec\\gcc\\x86_64-w64-mingw32\\12\\cc1plus.exe", "cc1plus 2");
                 return kAllObjects;
               }},
        // Every command line names the install folder.
        Reason{"the install folder moved",
               [](std::string& base) {
                 const std::string moved = base + " moved";
                 remove_tree(moved);  // from an earlier run of the test
                 EXPECT_TRUE(MoveFileA(base.c_str(), moved.c_str())) << GetLastError();
                 base = moved;
                 return kAllObjects;
               }},
        Reason{"an object cut short",
               [](std::string& base) {
                 replace_in_file(obj(base, "gfx.o"), [](std::string& bytes) { bytes.resize(bytes.size() / 2); });
                 return Names{"gfx.o"};
               }},
        // What a power loss leaves where the size reached the disk and the data did not.
        Reason{"an object of its size in zeros",
               [](std::string& base) {
                 replace_in_file(obj(base, "miniz.o"), [](std::string& bytes) { bytes.assign(bytes.size(), '\0'); });
                 return Names{"miniz.o"};
               }},
        // As a write cut off by a power loss leaves it.
        Reason{"the record's last line cut in half",
               [](std::string& base) {
                 std::string record = read_bytes(record_path(base));
                 const std::string::size_type last = record.rfind('\n', record.size() - 2) + 1;
                 const std::string object = record.substr(record.rfind(' ') + 1, record.size() - record.rfind(' ') - 2);
                 record.resize(last + (record.size() - last) / 2);
                 write_bytes(record_path(base), record);
                 return Names{object};
               }},
        Reason{"a record line in zeros",
               [](std::string& base) {
                 replace_in_file(record_path(base), [](std::string& record) {
                   const std::string line = record_line_of(record, "PVRTDecompress.o");
                   record.replace(record.find(line), line.size() - 1, line.size() - 1, '\0');
                 });
                 return Names{"PVRTDecompress.o"};
               }},
        Reason{"a record line with one digit changed",
               [](std::string& base) {
                 replace_in_file(record_path(base), [](std::string& record) {
                   const std::string line = record_line_of(record, "bindings.o");
                   std::string changed = line;
                   changed[20] = changed[20] == '0' ? '1' : '0';
                   record.replace(record.find(line), line.size(), changed);
                 });
                 return Names{"bindings.o"};
               }},
        // A record that cannot be read or written makes every job compile and fails nothing.
        Reason{"a folder in the record's place",
               [](std::string& base) {
                 EXPECT_TRUE(DeleteFileA(record_path(base).c_str()));
                 EXPECT_TRUE(CreateDirectoryA(record_path(base).c_str(), nullptr));
                 return kAllObjects;
               }},
        Reason{"--rebuild", [](std::string&) { return kAllObjects; }, "--rebuild"}),
    [](const testing::TestParamInfo<Reason>& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(KeptObjects, AJobThatFailedIsCompiledAgainAndWhatFinishedIsKept) {
  const std::string base = make_install_folder("kept after a failed job \xC3\xBC");
  place_game_binary(base);
  // As a compiler that fails after it began its object: only the exit code tells.
  set_script(base, {"*\t\\runtime\\gfx.cpp\"\twrite-o\texit=1"});
  const LauncherRun failed = run_launcher(base);
  ASSERT_EQ(failed.exit_code, 1);
  ASSERT_EQ(failed.box_text, failure_box(base, "Compiling the game failed."));
  ASSERT_TRUE(path_exists(obj(base, "gfx.o")));
  const Names on_record = finished_on_record(base);
  EXPECT_EQ(on_record.count("gfx.o"), 0u);
  const std::size_t compiled_before = compile_starts(base).size();

  set_script(base, {});
  const LauncherRun run = run_launcher(base);
  const Names again = compiled_since(base, compiled_before);
  Names expected;
  std::set_difference(kAllObjects.begin(), kAllObjects.end(), on_record.begin(), on_record.end(),
                      std::inserter(expected, expected.end()));
  EXPECT_EQ(again, expected);
  EXPECT_EQ(again.count("gfx.o"), 1u);
  expect_all_linked(base);
  expect_finished_build(base, run);
}

// A file of what every compile reads that cannot be read while a start decides
// (held by a sync client or a scanner), or a folder of it that cannot be
// listed: that start keeps nothing, and what it compiles is not noted as
// finished either, so a later start that cannot read it again keeps nothing.
class KeptObjectsWhileHeld : public testing::TestWithParam<const char*> {};

TEST_P(KeptObjectsWhileHeld, NothingIsKeptAndTheBuildSucceeds) {
  const std::string held_path = GetParam();
  const std::string base =
      make_install_folder("kept while held " + held_path.substr(held_path.rfind('\\') + 1) + " \xC3\xBC");
  place_game_binary(base);
  write_bytes(base + "\\recomp\\third_party\\stb\\stb_vorbis.h", "/* version 1 */\n");
  build_all_but_the_link(base);
  OtherHolder holder = hold_in_other_process(base + held_path);
  ASSERT_TRUE(holder.holds) << held_path;

  const std::size_t compiled_before = compile_starts(base).size();
  set_script(base, {"g++.exe\tvorn.exe\texit=1"});
  const LauncherRun held_link_failed = run_launcher(base);
  EXPECT_EQ(held_link_failed.box_text, failure_box(base, "linking failed."));
  EXPECT_EQ(compiled_since(base, compiled_before), kAllObjects);
  EXPECT_FALSE(on_screen(held_link_failed, "earlier start are kept")) << held_link_failed.screen;
  EXPECT_EQ(finished_on_record(base), Names{}) << read_bytes(record_path(base));

  set_script(base, {});
  expect_every_job_compiled(base);
  release_hold(holder);
}

INSTANTIATE_TEST_SUITE_P(Held, KeptObjectsWhileHeld,
                         testing::Values("\\recomp\\third_party\\stb\\stb_vorbis.h", "\\recomp\\third_party\\stb"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "AHeaderThatCannotBeRead" : "AFolderThatCannotBeListed");
                         });

// The same version text, another executable: the launcher that wrote the
// record is not the one that reads it, so no line of it vouches for anything.
TEST(KeptObjects, ALauncherWithAnotherIdentityKeepsNothingOfTheOldRecord) {
  const std::string base = make_install_folder("kept by another launcher \xC3\xBC");
  place_game_binary(base);
  build_all_but_the_link(base);
  const std::string launcher = base + "\\VornRuckwall.exe";
  // Bytes after the image, which Windows does not load: the same program in all but its identity.
  write_bytes(launcher, read_bytes(launcher) + std::string("another build\n"));
  expect_every_job_compiled(base);
}

// --rebuild keeps nothing, whatever attributes an object and the record have.
TEST(KeptObjects, ARebuildCompilesEveryJobOverAReadOnlyObjectAndRecord) {
  const std::string base = make_install_folder("kept read-only rebuild \xC3\xBC");
  place_game_binary(base);
  build_all_but_the_link(base);
  ASSERT_TRUE(SetFileAttributesA(obj(base, "gfx.o").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesA(record_path(base).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  expect_every_job_compiled(base, {"--rebuild"});
}

// A record that the emptying of a forced build cannot delete (another program
// holds it, sharing all but its delete) is written anew: it holds this run's
// lines only.
TEST(KeptObjects, ARebuildReplacesARecordThatSurvivesTheEmptying) {
  const std::string base = make_install_folder("kept record replaced \xC3\xBC");
  place_game_binary(base);
  build_all_but_the_link(base);
  HANDLE holder = CreateFileA(record_path(base).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  set_script(base, {"g++.exe\tvorn.exe\texit=1"});
  const LauncherRun run = run_launcher(base, {"--rebuild"});
  CloseHandle(holder);
  EXPECT_EQ(run.box_text, failure_box(base, "linking failed."));
  const std::string record = read_bytes(record_path(base));
  EXPECT_EQ(count_of(record, "\n"), kAllObjects.size()) << record;
  EXPECT_EQ(finished_on_record(base), kAllObjects) << record;
}

}  // namespace
