// The stamp's prefix and the test of a stamp against it.
#include "pipeline/stamp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "build_settings.h"

struct StampCase {
  std::string content;
  bool current;
};

void PrintTo(const StampCase& c, std::ostream* out) { *out << testing::PrintToString(c.content); }

class StampIsCurrent : public testing::TestWithParam<StampCase> {};

TEST_P(StampIsCurrent, NeedsTheWholePrefixAtTheStart) {
  EXPECT_EQ(stamp_is_current(GetParam().content), GetParam().current) << GetParam().content;
}

static std::string prefix() { return std::string(kLauncherVersion) + " " + kExpectedDigest; }

static std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// The digest with its last digit changed.
static std::string other_digest() {
  std::string digest = kExpectedDigest;
  digest.back() = digest.back() == '0' ? '1' : '0';
  return digest;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StampIsCurrent,
    testing::Values(StampCase{prefix() + "\r\n", true}, StampCase{prefix() + "\n", true},
                    StampCase{prefix() + " built on Tuesday", true}, StampCase{prefix(), true},
                    StampCase{"1.1 " + std::string(kExpectedDigest) + "\r\n", false},
                    StampCase{std::string(kLauncherVersion) + " " + other_digest() + "\r\n", false},
                    StampCase{std::string(kLauncherVersion) + " " + upper(kExpectedDigest) + "\r\n", false},
                    StampCase{prefix().substr(0, 43), false}, StampCase{" " + prefix(), false},
                    StampCase{"", false}));

TEST(StampPrefix, IsVersionBlankDigest) {
  EXPECT_EQ(std::string(kLauncherVersion), "1.0");
  EXPECT_EQ(stamp_prefix().size(), 44u);
  EXPECT_EQ(stamp_prefix(), prefix());
}
