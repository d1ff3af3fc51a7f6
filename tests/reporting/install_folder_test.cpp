// The install folder from the launcher's own module path.
#include "reporting/install_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

TEST(FolderOf, IsEverythingBeforeTheLastBackslash) {
  EXPECT_EQ(folder_of("C:\\Games\\Vorn Ruckwall\\VornRuckwall.exe"), "C:\\Games\\Vorn Ruckwall");
  EXPECT_EQ(folder_of("VornRuckwall.exe"), "VornRuckwall.exe");
}

// The module path that answer_as_windows gives, and the largest buffer asked with.
std::string module_path_told;
DWORD largest_buffer_asked = 0;

// GetModuleFileNameA as Microsoft's page has it: a path that does not fit is
// cut to the buffer, its null included, and the buffer's size is returned with
// ERROR_INSUFFICIENT_BUFFER. (Wine cuts without a word: MachineLimits.AFolderOfMoreBytesThanMaxPathIsTakenWhole.)
DWORD WINAPI answer_as_windows(HMODULE, LPSTR buffer, DWORD size) {
  largest_buffer_asked = std::max(largest_buffer_asked, size);
  if (module_path_told.size() < size) {
    memcpy(buffer, module_path_told.c_str(), module_path_told.size() + 1);
    return static_cast<DWORD>(module_path_told.size());
  }
  memcpy(buffer, module_path_told.data(), size - 1);
  buffer[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

DWORD WINAPI answer_nothing(HMODULE, LPSTR, DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

std::string repeated(const std::string& letter, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += letter;
  return text;
}

TEST(WholeModulePath, GrowsUntilThePathFitsAndNeverGivesACutOne) {
  const std::string cyrillic = "\xD0\xB6", euro = "\xE2\x82\xAC";
  struct Case {
    const char* name;
    std::string path;
    bool whole;
  } cases[] = {
      {"short", "C:\\Games\\Vorn Ruckwall\\VornRuckwall.exe", true},
      {"259 bytes", "C:\\" + std::string(239, 'g') + "\\VornRuckwall.exe", true},
      {"200 letters of 2 bytes", "C:\\" + repeated(cyrillic, 200) + "\\VornRuckwall.exe", true},
      // The longest path Windows allows, 32,767 units, each of three bytes.
      {"the longest", "C:\\" + repeated(euro, 32764), true},
      {"longer than any path", "C:\\" + repeated(euro, 32767), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    module_path_told = c.path;
    largest_buffer_asked = 0;
    EXPECT_EQ(whole_module_path(answer_as_windows), c.whole ? c.path : "");
    if (!c.whole) {
      EXPECT_GE(largest_buffer_asked, 32767u * 3 + 1);
    }
  }
  EXPECT_EQ(whole_module_path(answer_nothing), "");
}
