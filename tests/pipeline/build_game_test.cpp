// The build's own pure pieces: the PATH its tools get and the seconds it took.
#include "pipeline/build_game.h"

#include <gtest/gtest.h>

TEST(ElapsedSeconds, CountsWholeSecondsAcrossOneWrap) {
  EXPECT_EQ(elapsed_seconds(5000, 5000), 0ul);
  EXPECT_EQ(elapsed_seconds(5000, 5999), 0ul);
  EXPECT_EQ(elapsed_seconds(100, 62000), 61ul);
  EXPECT_EQ(elapsed_seconds(0xFFFFF000u, 0x00001000u), 8ul);
}

TEST(PathWithCompilers, PutsTheCompilerFolderFirst) {
  EXPECT_EQ(path_with_compilers("C:\\V R\\toolchain", "C:\\Windows;C:\\bin"), "C:\\V R\\toolchain\\gcc\\bin;C:\\Windows;C:\\bin");
  EXPECT_EQ(path_with_compilers("C:\\V R\\toolchain", ""), "C:\\V R\\toolchain\\gcc\\bin;");
}
