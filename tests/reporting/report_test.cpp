// report and the failure box's text, in-process.
#include "reporting/report.h"

#include <gtest/gtest.h>

#include "reporting/install_folder.h"
#include "tests/harness/harness.h"

TEST(FailureBoxText, NamesTheBuildLogAfterAnEmptyLine) {
  base_dir = "C:\\Games\\Vorn Jürgen";
  EXPECT_EQ(failure_box_text("The compile step failed.\nSee the log."),
            "The compile step failed.\nSee the log.\n\nDetails: C:\\Games\\Vorn Jürgen\\build\\build_log.txt");
  base_dir.clear();
}

// A text of 3000 bytes without line ends, so both streams store it unchanged.
static std::string long_text() {
  std::string text;
  for (int i = 0; text.size() < 3000; ++i) text += static_cast<char>('a' + i % 26) + std::to_string(i);
  return text.substr(0, 3000);
}

TEST(Report, CutsALongTextTo2047BytesOnBothStreams) {
  const std::string dir = make_work_folder("report long");
  BuildLog = fopen((dir + "\\build_log.txt").c_str(), "w");
  ASSERT_NE(BuildLog, nullptr);
  const std::string text = long_text();
  const std::string console = stdout_of([&] { report("%s", text.c_str()); });
  fclose(BuildLog);
  BuildLog = nullptr;
  EXPECT_EQ(console, text.substr(0, 2047));
  EXPECT_EQ(read_bytes(dir + "\\build_log.txt"), text.substr(0, 2047));
}

TEST(Report, WithoutABuildLogWritesToTheConsoleOnly) {
  ASSERT_EQ(BuildLog, nullptr);
  const std::string console = stdout_of([] { report("Step %d/5: %s %zu\n", 4, "compile", std::size_t{12}); });
  EXPECT_EQ(without_crlf(console), "Step 4/5: compile 12\n");
}
