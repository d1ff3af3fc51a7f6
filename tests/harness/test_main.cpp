// The test programs' main: gtest's, with the program's exit code as its last
// line, so that the runner under Wine can tell the program's own verdict from
// an abort on the host side of the process after it had ended (cmake/wine-run).
#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  // Not after a listing, which CTest reads for the names of the cases.
  if (!GTEST_FLAG_GET(list_tests)) {
    std::printf("test program's exit code: %d\n", code);
    std::fflush(stdout);
  }
  return code;
}
