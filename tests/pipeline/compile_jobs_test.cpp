// The job list of step 4: object paths, command heads, gathering and ordering.
#include "pipeline/compile_jobs.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "tests/harness/harness.h"

namespace {

const std::string kObj = "C:\\Games\\Vorn \xC3\x9C\\build\\obj";

JobList jobs_of(const std::vector<std::string>& paths, bool is_c) {
  JobList list;
  list.obj_dir = kObj;
  add_jobs(list, paths, is_c);
  return list;
}

std::vector<std::string> sources_of(const JobList& list) {
  std::vector<std::string> sources;
  for (const CompileJob& job : list.jobs) sources.push_back(job_source(list, job));
  return sources;
}

TEST(AddJobs, ObjectIsTheStemInTheObjectFolder) {
  struct Case {
    std::string source, object;
  } cases[] = {
      {"C:\\kit\\stb\\stb_vorbis_impl.c", kObj + "\\stb_vorbis_impl.o"},
      {"C:\\kit\\a.b.cpp", kObj + "\\a.b.o"},
      {"C:\\kit\\noext", kObj + "\\noext.o"},
      {"C:\\kit.d\\noext", kObj + "\\noext.o"},  // a dot in a folder is not the file's
      {"plain.cpp", kObj + "\\plain.o"},         // no backslash: the whole text is the name
      {"C:\\kit\\.hidden", kObj + "\\.o"},
  };
  for (const Case& c : cases) {
    const JobList list = jobs_of({c.source}, false);
    ASSERT_EQ(list.jobs.size(), 1u);
    EXPECT_EQ(job_source(list, list.jobs[0]), c.source);
    EXPECT_EQ(job_object(list, list.jobs[0]), c.object) << c.source;
  }
}

TEST(AddJobs, AppendsInListOrderWithTheGivenKind) {
  JobList list = jobs_of({"C:\\k\\z.cpp"}, false);
  add_jobs(list, {"C:\\k\\m.c", "D:\\b.c"}, true);
  EXPECT_EQ(sources_of(list), (std::vector<std::string>{"C:\\k\\z.cpp", "C:\\k\\m.c", "D:\\b.c"}));
  ASSERT_EQ(list.jobs.size(), 3u);
  EXPECT_FALSE(list.jobs[0].is_c);
  EXPECT_TRUE(list.jobs[1].is_c);
  EXPECT_TRUE(list.jobs[2].is_c);
}

TEST(CompileCommand, CxxAndCJobsHaveTheirExactCommandLines) {
  const Workspace ws = make_workspace("C:\\Games\\Vorn \xC3\x9C");
  const CompileCommands commands = make_compile_commands(ws);
  const std::string b = "C:\\Games\\Vorn \xC3\x9C";
  const std::string includes = " -I\"" + b + "\\recomp\\runtime\" -I\"" + b + "\\build\\gen\" -I\"" + b +
                               "\\recomp\\third_party\\miniz\" -I\"" + b + "\\recomp\\third_party\\pvrtc\" -I\"" +
                               b + "\\recomp\\third_party\\stb\" -I\"" + b + "\\recomp\\sdl2\\include\\SDL2\"";
  JobList list;
  list.obj_dir = ws.obj_dir;
  add_jobs(list, {b + "\\build\\gen\\lifted_a.cpp"}, false);
  add_jobs(list, {b + "\\recomp\\third_party\\miniz\\miniz.c"}, true);
  EXPECT_EQ(compile_command(commands, list, list.jobs[0]), "\"" + b + "\\toolchain\\gcc\\bin\\g++.exe\" -O1 -w -std=c++17 -Dmain=SDL_main" +
                                                includes + " -c \"" + b + "\\build\\gen\\lifted_a.cpp\" -o \"" + b +
                                                "\\build\\obj\\lifted_a.o\"");
  EXPECT_EQ(compile_command(commands, list, list.jobs[1]), "\"" + b + "\\toolchain\\gcc\\bin\\gcc.exe\" -O2 -w" + includes + " -c \"" + b +
                                              "\\recomp\\third_party\\miniz\\miniz.c\" -o \"" + b + "\\build\\obj\\miniz.o\"");
  EXPECT_EQ(commands.gxx_quoted, "\"" + b + "\\toolchain\\gcc\\bin\\g++.exe\"");
}

TEST(CompileJob, LabelAndLogPath) {
  const JobList list = jobs_of({"C:\\x y\\gen\\lifted_0.cpp"}, false);
  EXPECT_EQ(compile_label(list, list.jobs[0]), "compiling lifted_0.cpp");
  EXPECT_EQ(job_log_path(kObj, 0), kObj + "\\0.log");
  EXPECT_EQ(job_log_path(kObj, 152), kObj + "\\152.log");
}

TEST(GatherJobs, EmptyGenFolderStillGivesTheFixedAndKitSources) {
  const std::string base = make_install_folder("gather empty gen \xC3\xA4");
  const Workspace ws = make_workspace(base);
  make_dirs(ws.gen_dir);
  const JobList list = gather_jobs(ws);
  const std::string tp = base + "\\recomp\\third_party";
  const std::vector<std::string> expected = {
      base + "\\build\\gen\\bindings.cpp",          base + "\\build\\gen\\import_stubs.cpp",
      base + "\\recomp\\runtime\\audio.cpp",        base + "\\recomp\\runtime\\core.cpp",
      base + "\\recomp\\runtime\\gfx.cpp",          tp + "\\pvrtc\\PVRTDecompress.cpp",
      tp + "\\miniz\\miniz.c",                      tp + "\\stb\\stb_vorbis_impl.c"};
  EXPECT_EQ(sources_of(list), expected);
  for (const CompileJob& job : list.jobs) {
    const std::string source = job_source(list, job);
    EXPECT_EQ(job.is_c, source == tp + "\\miniz\\miniz.c" || source == tp + "\\stb\\stb_vorbis_impl.c") << source;
  }
  EXPECT_EQ(job_object(list, list.jobs.back()), ws.obj_dir + "\\stb_vorbis_impl.o");
}

TEST(GatherJobs, GeneratedSourcesComeFirstInByteOrderAndOnlyLiftedOnes) {
  const std::string base = make_install_folder("gather lifted");
  const Workspace ws = make_workspace(base);
  write_bytes(ws.gen_dir + "\\lifted_b.cpp", "b");
  write_bytes(ws.gen_dir + "\\lifted_B2.cpp", "b");
  write_bytes(ws.gen_dir + "\\lifted_a.cpp", "a");
  write_bytes(ws.gen_dir + "\\other.cpp", "o");
  write_bytes(ws.gen_dir + "\\lifted_h.h", "h");
  make_dirs(ws.gen_dir + "\\lifted_dir.cpp");
  write_bytes(base + "\\recomp\\runtime\\notes.txt", "n");
  const std::vector<std::string> sources = sources_of(gather_jobs(ws));
  ASSERT_EQ(sources.size(), 11u);
  EXPECT_EQ(sources[0], ws.gen_dir + "\\lifted_B2.cpp");
  EXPECT_EQ(sources[1], ws.gen_dir + "\\lifted_a.cpp");
  EXPECT_EQ(sources[2], ws.gen_dir + "\\lifted_b.cpp");
  EXPECT_EQ(sources[3], ws.gen_dir + "\\bindings.cpp");
}

TEST(OrderJobs, LargestFirstAcrossGroupsEqualSizesKeepGatheringOrder) {
  const std::string base = make_install_folder("order jobs \xCE\xA9");
  const Workspace ws = make_workspace(base);
  const std::string rt = base + "\\recomp\\runtime";
  const std::string tp = base + "\\recomp\\third_party";
  remove_tree(rt);
  write_bytes(ws.gen_dir + "\\lifted_z.cpp", std::string(200 * 1024, 'z'));
  write_bytes(ws.gen_dir + "\\lifted_y.cpp", std::string(700, 'y'));
  write_bytes(ws.gen_dir + "\\bindings.cpp", std::string(700, 'b'));
  write_bytes(ws.gen_dir + "\\import_stubs.cpp", std::string(10, 'i'));
  write_bytes(rt + "\\big.cpp", std::string(300 * 1024, 'r'));
  write_bytes(rt + "\\a_same.cpp", std::string(700, 'a'));
  write_bytes(tp + "\\miniz\\miniz.c", std::string(200 * 1024 + 1, 'm'));
  write_bytes(tp + "\\pvrtc\\PVRTDecompress.cpp", std::string(5, 'p'));
  write_bytes(tp + "\\stb\\stb_vorbis_impl.c", std::string(700, 's'));
  JobList list = gather_jobs(ws);
  order_jobs(list);
  const std::vector<std::string> expected = {
      rt + "\\big.cpp",                     // 300 KB runtime source before
      tp + "\\miniz\\miniz.c",              // a C source one byte larger than
      ws.gen_dir + "\\lifted_z.cpp",        // the 200 KB generated source
      ws.gen_dir + "\\lifted_y.cpp",        // four of 700 bytes in gathering order,
      ws.gen_dir + "\\bindings.cpp",        // not in name order
      rt + "\\a_same.cpp",
      tp + "\\stb\\stb_vorbis_impl.c",
      ws.gen_dir + "\\import_stubs.cpp",
      tp + "\\pvrtc\\PVRTDecompress.cpp"};
  EXPECT_EQ(sources_of(list), expected);
  for (const CompileJob& job : list.jobs) {
    const std::string source = job_source(list, job);
    EXPECT_EQ(job.is_c, source.back() == 'c') << source;
    EXPECT_EQ(job_object(list, job).substr(0, ws.obj_dir.size() + 1), ws.obj_dir + "\\");
  }
}

TEST(OrderJobs, EqualSizesKeepTheirOrderWhateverTheNames) {
  const std::string base = make_install_folder("order equal");
  const std::vector<std::string> paths = {base + "\\zeta.cpp", base + "\\alpha.cpp", base + "\\mid.cpp",
                                          base + "\\Beta.cpp"};
  for (const std::string& path : paths) write_bytes(path, std::string(64, 'x'));
  JobList list = jobs_of(paths, false);
  order_jobs(list);
  EXPECT_EQ(sources_of(list), paths);
}

}  // namespace
