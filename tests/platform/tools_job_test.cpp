// How a tool is put in the tools' job, as a pure rule.
#include "platform/tools_job.h"

#include <gtest/gtest.h>
#include <windows.h>

// How a tool is created to start in the tools' job, by what the launcher's own
// join and its own job allow.
struct CreationCase {
  const char* name;
  bool joined;
  DWORD own_job_limits;
  DWORD flags;
  bool put_in;
};

class ToolCreationFor : public testing::TestWithParam<CreationCase> {};

TEST_P(ToolCreationFor, AddsOnlyWhatTheJoinDidNotDo) {
  const CreationCase& c = GetParam();
  const ToolCreation creation = tool_creation_for(c.joined, c.own_job_limits);
  EXPECT_EQ(creation.flags, c.flags);
  EXPECT_EQ(creation.put_in, c.put_in);
}

INSTANTIATE_TEST_SUITE_P(
    Job, ToolCreationFor,
    testing::Values(
        CreationCase{"Joined", true, 0, 0, false},
        CreationCase{"JoinedInsideAJobThatAllowsBreakaway", true, JOB_OBJECT_LIMIT_BREAKAWAY_OK, 0, false},
        CreationCase{"RefusedInAJobThatAllowsBreakaway", false, JOB_OBJECT_LIMIT_BREAKAWAY_OK,
                     CREATE_BREAKAWAY_FROM_JOB | CREATE_SUSPENDED, true},
        CreationCase{"RefusedInAJobThatLetsChildrenOutSilently", false, JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK,
                     CREATE_SUSPENDED, true},
        CreationCase{"RefusedInAJobThatAllowsNoBreakaway", false, JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, 0, false}),
    [](const testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });
