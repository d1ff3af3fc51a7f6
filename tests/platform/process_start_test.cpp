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

// Runs create_process against the stand-in; the milliseconds from its last call to the return.
double start_with(DWORD error, int succeeds_on, BOOL& result, DWORD& last_error) {
  stand_in = StandIn{error, succeeds_on, {}};
  char command[] = "tool.exe -c x.cpp";
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  result = create_process(command, TRUE, CREATE_NO_WINDOW, nullptr, "C:\\", startup, info, start_as_told);
  last_error = GetLastError();
  return now_ms() - stand_in.call_ms.back();
}

}  // namespace

TEST(StartRetry, WineFailedStartIsTriedFourTimesInAllWithAPauseBetween) {
  BOOL result = TRUE;
  DWORD last_error = 0;
  start_with(ERROR_INTERNAL_ERROR, 0, result, last_error);
  EXPECT_FALSE(result);
  EXPECT_EQ(last_error, static_cast<DWORD>(ERROR_INTERNAL_ERROR));
  ASSERT_EQ(stand_in.call_ms.size(), 4u);
  for (std::size_t i = 1; i < stand_in.call_ms.size(); ++i) {
    EXPECT_GE(stand_in.call_ms[i] - stand_in.call_ms[i - 1], kStartRetryPauseMs - 1.0) << "before attempt " << i + 1;
  }
}

TEST(StartRetry, StartThatGetsThroughOnARetryCountsAsStarted) {
  BOOL result = FALSE;
  DWORD last_error = 0;
  start_with(ERROR_INTERNAL_ERROR, 3, result, last_error);
  EXPECT_TRUE(result);
  EXPECT_EQ(stand_in.call_ms.size(), 3u);
}

// Any other failure is final: one attempt, and no pause before the caller hears of it.
TEST(StartRetry, AnyOtherFailureReturnsAfterOneAttemptWithoutAPause) {
  for (DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_BAD_EXE_FORMAT,
                      ERROR_NOT_ENOUGH_MEMORY}) {
    SCOPED_TRACE(error);
    BOOL result = TRUE;
    DWORD last_error = 0;
    const double after_ms = start_with(error, 0, result, last_error);
    EXPECT_FALSE(result);
    EXPECT_EQ(last_error, error) << "the caller reports the start's own error";
    EXPECT_EQ(stand_in.call_ms.size(), 1u);
    // Loosely: a pause would have taken the whole kStartRetryPauseMs.
    EXPECT_LT(after_ms, kStartRetryPauseMs) << "paused after a failure that is not tried again";
  }
}

TEST(StartRetry, FirstStartThatSucceedsIsTheOnlyOne) {
  BOOL result = FALSE;
  DWORD last_error = 0;
  start_with(ERROR_INTERNAL_ERROR, 1, result, last_error);
  EXPECT_TRUE(result);
  EXPECT_EQ(stand_in.call_ms.size(), 1u);
}
