// create_process with a stand-in for CreateProcessA that fails as told.
#include "platform/process_start.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the stand-in does and what it saw: it fails with error until its
// succeeds_on-th call (0: never) and notes when each call came.
struct StandIn {
  DWORD error = 0;
  int succeeds_on = 0;
  std::vector<double> call_ms;
};
StandIn stand_in;

double now_ms() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

BOOL WINAPI start_as_told(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR,
                          LPSTARTUPINFOA, LPPROCESS_INFORMATION) {
  stand_in.call_ms.push_back(now_ms());
  if (static_cast<int>(stand_in.call_ms.size()) == stand_in.succeeds_on) return TRUE;
  SetLastError(stand_in.error);
  return FALSE;
}

struct StartResult {
  BOOL started;
  DWORD last_error;
  double after_ms;  // from the stand-in's last call to create_process's return
};

// Runs create_process against the stand-in.
StartResult start_with(DWORD error, int succeeds_on) {
  stand_in = StandIn{error, succeeds_on, {}};
  char command[] = "tool.exe -c x.cpp";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  const BOOL started = create_process(command, TRUE, CREATE_NO_WINDOW, nullptr, "C:\\", startup, info, start_as_told);
  const DWORD last_error = GetLastError();
  return {started, last_error, now_ms() - stand_in.call_ms.back()};
}

}  // namespace

TEST(StartRetry, WineFailedStartIsTriedFourTimesInAllWithAPauseBetween) {
  const StartResult result = start_with(ERROR_INTERNAL_ERROR, 0);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.last_error, static_cast<DWORD>(ERROR_INTERNAL_ERROR));
  ASSERT_EQ(stand_in.call_ms.size(), 4u);
  for (std::size_t i = 1; i < stand_in.call_ms.size(); ++i) {
    EXPECT_GE(stand_in.call_ms[i] - stand_in.call_ms[i - 1], kStartRetryPauseMs - 1.0) << "before attempt " << i + 1;
  }
}

TEST(StartRetry, TheAttemptThatSucceedsIsTheLast) {
  for (int succeeds_on : {1, 2, 4}) {
    SCOPED_TRACE(succeeds_on);
    EXPECT_TRUE(start_with(ERROR_INTERNAL_ERROR, succeeds_on).started);
    EXPECT_EQ(stand_in.call_ms.size(), static_cast<std::size_t>(succeeds_on));
  }
}

// Any other failure is final: one attempt, and no pause before the caller hears of it.
TEST(StartRetry, AnyOtherFailureReturnsAfterOneAttemptWithoutAPause) {
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT,
                      ERROR_NOT_ENOUGH_MEMORY}) {
    SCOPED_TRACE(error);
    const StartResult result = start_with(error, 0);
    EXPECT_FALSE(result.started);
    EXPECT_EQ(result.last_error, error) << "the caller reports the start's own error";
    EXPECT_EQ(stand_in.call_ms.size(), 1u);
    // Loosely: a pause would have taken the whole kStartRetryPauseMs.
    EXPECT_LT(result.after_ms, kStartRetryPauseMs) << "paused after a failure that is not tried again";
  }
}

TEST(QuotePath, PutsThePathBetweenDoubleQuotes) {
  EXPECT_EQ(quote_path("C:\\Program Files\\Vorn Ruckwall\\vorn.exe"), "\"C:\\Program Files\\Vorn Ruckwall\\vorn.exe\"");
  EXPECT_EQ(quote_path(""), "\"\"");
}

// What CreateProcessA hands on is UTF-16: a letter of two or three UTF-8 bytes
// is one character, one of four bytes two.
TEST(CommandLineLength, CountsUtf16Characters) {
  EXPECT_EQ(utf16_length(""), 0u);
  EXPECT_EQ(utf16_length("g++ -o a"), 8u);
  EXPECT_EQ(utf16_length("\xC3\xBC"), 1u);
  EXPECT_EQ(utf16_length("\xE2\x82\xAC"), 1u);
  EXPECT_EQ(utf16_length("\xF0\x9F\x98\x80"), 2u);
  EXPECT_EQ(utf16_length("R\xC3\xBC" "ckwall \xE2\x82\xAC\xF0\x9F\x98\x80"), 12u);
}

TEST(CommandLineLength, FitsUpTo32766Characters) {
  EXPECT_TRUE(fits_one_command_line(std::string(32766, 'x')));
  EXPECT_FALSE(fits_one_command_line(std::string(32767, 'x')));
  // 32,767 bytes, but 32,766 characters.
  EXPECT_TRUE(fits_one_command_line(std::string(32764, 'x') + "\xC3\xBC"));
  EXPECT_FALSE(fits_one_command_line(std::string(32765, 'x') + "\xF0\x9F\x98\x80"));
}
