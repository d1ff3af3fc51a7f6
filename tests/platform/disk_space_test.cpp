// Where the drives' room is asked: the compilers' temporary folder.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/disk_space.h"
#include "platform/files.h"
#include "tests/harness/harness.h"
#include "tests/harness/harness_text.h"

namespace {

// TMP names a folder of any length: one that takes more bytes than MAX_PATH
// (a Cyrillic letter takes two in UTF-8) comes back whole, without its
// trailing backslash.
TEST(TemporaryFolder, IsWhereTmpPointsHoweverManyBytesItTakes) {
  std::string tmp_before;
  const bool tmp_was_set = harness_read_variable(L"TMP", tmp_before);
  const std::string top = make_work_folder("temporary folder \xC3\xBC");
  for (const std::size_t letters : {10u, 150u}) {
    std::string folder = top + "\\";
    for (std::size_t i = 0; i < letters; ++i) folder += "\xD0\xB6";  // ж
    make_dirs(folder);
    SetEnvironmentVariableA("TMP", (folder + "\\").c_str());
    const std::string told = temporary_folder();
    SetEnvironmentVariableA("TMP", tmp_was_set ? tmp_before.c_str() : nullptr);
    EXPECT_EQ(told, folder) << letters << " letters, " << folder.size() << " bytes";
  }
}

}  // namespace
