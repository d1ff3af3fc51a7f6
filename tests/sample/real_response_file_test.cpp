// The real compilers read the launcher's response files: objects compiled by the
// sample toolchain's g++.exe, written into a response file as the link step
// writes one (relative to a folder with a blank and "ü" in its path), and linked
// from it by the same g++.exe, arrive whole and in the file's order.
#include <gtest/gtest.h>
#include <windows.h>


#include "pipeline/response_file.h"
#include "pipeline/tool_runner.h"
#include "platform/files.h"
#include "reporting/install_folder.h"
#include "reporting/report.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"
#include "tests/sample/sample_install.h"

namespace {

// A folder holding the sample toolchain's g++.exe; base_dir points at it (every
// child runs there) and BuildLog takes what the children print.
class RealResponseFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_work_folder(std::string("real response file R\xC3\xBC" "ckwall ") +
                            testing::UnitTest::GetInstance()->current_test_info()->name());
    base_dir = dir_;
    ASSERT_TRUE(CopyFileA((sample_install_dir() + "\\toolchain\\gcc\\bin\\g++.exe").c_str(),
                          (dir_ + "\\g++.exe").c_str(), FALSE));
    make_dirs(dir_ + "\\build\\obj");
  }
  void TearDown() override { base_dir.clear(); }

  // Runs the program of the folder with ARGS through the launcher's runner; its
  // exit code, and what it printed in output. Each run has a log of its own:
  // Wine's console host of the run before may still hold that one's.
  int run(const std::string& program, const std::string& args, std::string& output) {
    BuildLog = fopen((dir_ + "\\output.txt").c_str(), "w");
    int code = -1;
    const std::string log = dir_ + "\\child" + std::to_string(++runs_) + ".log";
    stdout_of([&] {
      LoggedProcess child = run_logged(quote_path(dir_ + "\\" + program) + " " + args, log, program);
      code = wait_logged(child);
    });
    fclose(BuildLog);
    BuildLog = nullptr;
    // What the child printed, after the runner's echo of its command line.
    output = without_crlf(read_bytes(dir_ + "\\output.txt"));
    output.erase(0, output.find('\n') + 1);
    return code;
  }
  int gxx(const std::string& args, std::string& output) { return run("g++.exe", args, output); }

  // Compiles a source that defines NAME() (printing NAME) to build\obj\<object>.
  void compile_part(const std::string& name, const std::string& object) {
    const std::string source = dir_ + "\\build\\" + name + ".cpp";
    write_bytes(source, "#include <cstdio>\nvoid " + name + "() { std::puts(\"" + name + "\"); }\n");
    std::string output;
    ASSERT_EQ(gxx("-c " + quote_path(source) + " -o " + quote_path(dir_ + "\\build\\obj\\" + object), output), 0)
        << output;
  }

  std::string dir_;
  int runs_ = 0;
};

}  // namespace

TEST_F(RealResponseFile, TheLinkGetsEveryObjectWholeAndInTheFilesOrder) {
  compile_part("third", "part three.o");
  compile_part("first", "part one.o");
  compile_part("second", "part 'two'.o");
  write_bytes(dir_ + "\\build\\main.cpp",
              "void first(); void second(); void third();\nint main() { first(); second(); third(); }\n");
  std::string output;
  ASSERT_EQ(gxx("-c " + quote_path(dir_ + "\\build\\main.cpp") + " -o " + quote_path(dir_ + "\\build\\obj\\main.o"),
                output),
            0)
      << output;

  const std::vector<std::string> objects = {"build\\obj\\part three.o", "build\\obj\\main.o", "build\\obj\\part one.o",
                                            "build\\obj\\part 'two'.o"};
  write_bytes(dir_ + "\\build\\obj\\objects.rsp", response_file_text(objects));
  ASSERT_EQ(gxx("-o " + quote_path(dir_ + "\\linked.exe") + " @build\\obj\\objects.rsp -static -Wl,--trace", output), 0)
      << output;
  // The linker's trace names each input file as it opens it: the objects first, in the file's order.
  std::vector<std::string> traced;
  for (const std::string& line : harness_split(output, '\n')) {
    if (line.rfind("build/obj/", 0) == 0) traced.push_back(line);
  }
  EXPECT_EQ(traced, (std::vector<std::string>{"build/obj/part three.o", "build/obj/main.o", "build/obj/part one.o",
                                               "build/obj/part 'two'.o"}))
      << output;

  // The program holds every part.
  EXPECT_EQ(run("linked.exe", "", output), 0);
  EXPECT_EQ(output, "first\nsecond\nthird\n");
}

// The wrapper is no kinder than a Windows g++ that reads the file in its ANSI
// code page: a path written as it stands loses its backslashes, and a UTF-8
// letter in the file names another file.
TEST_F(RealResponseFile, ThePathsOfAFileNotWrittenByGccsRulesAreNotFound) {
  compile_part("first", "R\xC3\xBC" "ck.o");
  const struct {
    std::string text;
    std::string lost;  // the name the linker looked for instead
  } cases[] = {{"build\\obj\\R\xC3\xBC" "ck.o\n", "buildobjR\xC3\x83\xC2\xBC" "ck.o"},
               {"build\\\\obj\\\\R\xC3\xBC" "ck.o\n", "build/obj/R\xC3\x83\xC2\xBC" "ck.o"}};
  for (const auto& c : cases) {
    write_bytes(dir_ + "\\build\\obj\\objects.rsp", c.text);
    std::string output;
    EXPECT_NE(gxx("-o " + quote_path(dir_ + "\\x.exe") + " @build\\obj\\objects.rsp", output), 0);
    EXPECT_NE(output.find(c.lost), std::string::npos) << output;
  }
}
